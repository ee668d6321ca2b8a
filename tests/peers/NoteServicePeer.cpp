/*
 * Runs a loopback server, over TLS or plain HTTP, that answers Thrift binary calls to a user store
 * at /edam/user and to a note store at /edam/note/ followed by a shard. This lets tests script
 * logins, notebooks and note creation. All data lives in one shared State, and the peer's setters
 * and getters and both handlers lock its single mutex. For each request the server builds a new
 * processor over a new handler sharing that State. Handlers report failures by throwing Thrift
 * errors. Tests add users and notebooks, may arm a one-shot failure for the next note, then read
 * back the notes, version checks and login count.
 */
#include "peers/NoteServicePeer.h"

#include "peers/PeerForms.h"
#include "peers/TestCertificates.h"

#include "noteservice/NoteStore.h"
#include "noteservice/UserStore.h"

#include <libxml/parser.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <map>

namespace peers {

using noteservice::AuthenticationResult;
using noteservice::Note;
using noteservice::Notebook;

// Shared between the peer and every handler it creates. The mutex is mutable so that the const
// getters can lock it.
struct NoteServicePeer::State {
    mutable std::mutex mutex;
    std::string consumerKey;
    std::string consumerSecret;
    struct Account {
        std::string password;
        std::string shardId;
        // Ids follow the order of addition, starting at 1.
        int id { 0 };
    };
    std::map<std::string, Account> users;
    std::vector<Notebook> notebooks;
    std::vector<Note> notes;
    // Each entry is "<client> <major>.<minor>", for example "app 1.16", recorded whether or not
    // the version was accepted.
    std::vector<std::string> versionChecks;
    bool acceptsVersion { true };
    // One-shot failures for createNote, consumed only after the token check has passed.
    std::optional<noteservice::UserError> nextUserError;
    std::optional<noteservice::SystemError> nextSystemError;
    int logins { 0 };
};

namespace {

noteservice::UserError userError(int code, const std::string& parameter)
{
    noteservice::UserError error;
    error.errorCode = code;
    error.__set_parameter(parameter);
    return error;
}

// Only checks that the text parses as XML, with network access and error output turned off. No
// schema is applied, and the parsed document is freed at once.
bool wellFormed(const std::string& xml)
{
    xmlDocPtr document = xmlReadMemory(
        xml.data(), static_cast<int>(xml.size()), "note.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        return false;
    xmlFreeDoc(document);
    return true;
}

class UserStoreHandler : public noteservice::UserStoreIf {
public:
    explicit UserStoreHandler(std::shared_ptr<NoteServicePeer::State> state) : m_state(std::move(state)) { }

    bool checkVersion(const std::string& clientName, const int16_t major, const int16_t minor) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->versionChecks.push_back(clientName + " " + std::to_string(major) + "." + std::to_string(minor));
        // With acceptsVersion set, only major 1 with minor 16 or more passes. For example, 1.15
        // fails, 1.16 and 1.20 pass, and 2.0 fails.
        return m_state->acceptsVersion && major == 1 && minor >= 16;
    }

    void authenticate(AuthenticationResult& result, const std::string& username, const std::string& password,
        const std::string& consumerKey, const std::string& consumerSecret) override
    {
        std::lock_guard lock(m_state->mutex);
        // The consumer key is checked before the user name and password. All three failures use
        // code 8, and only the parameter shows which part was wrong.
        if (consumerKey != m_state->consumerKey || consumerSecret != m_state->consumerSecret)
            throw userError(8, "consumerKey");
        auto user = m_state->users.find(username);
        if (user == m_state->users.end())
            throw userError(8, "username");
        if (user->second.password != password)
            throw userError(8, "password");
        ++m_state->logins;
        result.currentTime = 1;
        // checkToken recognises a user by this "token-<username>" form.
        result.authenticationToken = "token-" + username;
        result.expiration = 2;
        noteservice::User account;
        account.__set_id(user->second.id);
        account.__set_username(username);
        account.__set_shardId(user->second.shardId);
        result.__set_user(account);
    }

private:
    std::shared_ptr<NoteServicePeer::State> m_state;
};

class NoteStoreHandler : public noteservice::NoteStoreIf {
public:
    NoteStoreHandler(std::shared_ptr<NoteServicePeer::State> state, std::string shardId)
        : m_state(std::move(state)),
          m_shardId(std::move(shardId))
    {
    }

    // Returns every notebook for any valid token, without filtering by user.
    void listNotebooks(std::vector<Notebook>& result, const std::string& token) override
    {
        std::lock_guard lock(m_state->mutex);
        checkToken(token);
        result = m_state->notebooks;
    }

    void createNote(Note& result, const std::string& token, const Note& note) override
    {
        std::lock_guard lock(m_state->mutex);
        checkToken(token);
        // The optional is reset after the move because a moved-from optional stays engaged. A
        // pending user error fires before a pending system error, and each fires only once.
        if (auto error = std::move(m_state->nextUserError)) {
            m_state->nextUserError.reset();
            throw *error;
        }
        if (auto error = std::move(m_state->nextSystemError)) {
            m_state->nextSystemError.reset();
            throw *error;
        }
        // Checks run in this order: title, XML content, notebook, then resources. The first
        // failure is the one reported.
        if (!note.__isset.title || note.title.empty())
            throw userError(5, "Note.title");
        if (!note.__isset.content || !wellFormed(note.content))
            throw userError(2, "Note.content");
        // A note without a notebook guid is accepted. One with a guid must match a notebook added
        // to the peer, otherwise NotFound is thrown.
        bool knownNotebook = !note.__isset.notebookGuid;
        for (auto& notebook : m_state->notebooks)
            knownNotebook = knownNotebook || notebook.guid == note.notebookGuid;
        if (!knownNotebook) {
            noteservice::NotFound notFound;
            notFound.__set_identifier("Note.notebookGuid");
            throw notFound;
        }
        // Each resource's bodyHash must equal the MD5 of its body and its size must equal the
        // body's length. The content must also contain hash="<hex MD5>" for that body.
        for (auto& resource : note.resources) {
            if (resource.data.bodyHash != md5Bytes(resource.data.body)
                || resource.data.size != static_cast<int32_t>(resource.data.body.size()))
                throw userError(2, "Resource.data.bodyHash");
            if (note.content.find("hash=\"" + md5Hex(resource.data.body) + "\"") == std::string::npos)
                throw userError(2, "Note.content");
        }
        // The stored copy is pushed before the guid is set. The reply's guid counts notes after
        // the push, so the first note comes back as "note-1".
        m_state->notes.push_back(note);
        result = note;
        result.__set_guid("note-" + std::to_string(m_state->notes.size()));
    }

private:
    // The token must be "token-<user>" for a user whose shard matches the URL. For example, user
    // ann on shard s1 passes at /edam/note/s1 but gets code 9 at /edam/note/s2.
    void checkToken(const std::string& token)
    {
        for (auto& [username, account] : m_state->users) {
            if (token == "token-" + username && account.shardId == m_shardId)
                return;
        }
        throw userError(9, "authenticationToken");
    }

    std::shared_ptr<NoteServicePeer::State> m_state;
    std::string m_shardId;
};

// One call: the request's bytes through a processor, its answer's bytes back.
std::string process(apache::thrift::TProcessor& processor, const std::string& body)
{
    using namespace apache::thrift;
    // The const_cast only satisfies the constructor's signature. COPY makes the buffer hold its
    // own copy, so the request body is not written to.
    auto input = std::make_shared<transport::TMemoryBuffer>(
        reinterpret_cast<uint8_t*>(const_cast<char*>(body.data())), static_cast<uint32_t>(body.size()), transport::TMemoryBuffer::COPY);
    auto output = std::make_shared<transport::TMemoryBuffer>();
    // The zero limits put no bound on string or container sizes. Strict read and write are both
    // off.
    auto in = std::make_shared<protocol::TBinaryProtocol>(input, 0, 0, false, false);
    auto out = std::make_shared<protocol::TBinaryProtocol>(output, 0, 0, false, false);
    processor.process(in, out, nullptr);
    return output->getBufferAsString();
}

}

// With TLS the server presents the shared localhost test certificate. Otherwise it uses the
// OriginServer defaults.
NoteServicePeer::NoteServicePeer(std::string consumerKey, std::string consumerSecret, Transport transport)
    : m_server(transport == Transport::TLS
            ? std::make_unique<OriginServer>(OriginServer::Options { TestCertificates::shared().localhost(), false })
            : std::make_unique<OriginServer>()),
      m_state(std::make_shared<State>())
{
    m_state->consumerKey = std::move(consumerKey);
    m_state->consumerSecret = std::move(consumerSecret);
    // The handler holds State weakly, so it does not keep State alive. If State is gone when a
    // request arrives, the handler answers 503.
    std::weak_ptr<State> weak = m_state;
    m_server->setHandler([weak](const RecordedRequest& request) -> Answer {
        auto state = weak.lock();
        if (!state)
            return Answer::statusOnly(503);
        // The Content-Type must equal "application/x-thrift" exactly, so a value with added
        // parameters gets 400.
        if (request.method != "POST" || request.header("Content-Type") != std::optional<std::string>("application/x-thrift"))
            return Answer::statusOnly(400);
        try {
            std::string answer;
            if (request.path() == "/edam/user") {
                noteservice::UserStoreProcessor processor(std::make_shared<UserStoreHandler>(state));
                answer = process(processor, request.body);
            } else if (request.path().rfind("/edam/note/", 0) == 0) {
                // 11 is the length of "/edam/note/", so "/edam/note/s1" gives the shard "s1".
                noteservice::NoteStoreProcessor processor(std::make_shared<NoteStoreHandler>(state, request.path().substr(11)));
                answer = process(processor, request.body);
            } else {
                return Answer::statusOnly(404);
            }
            return Answer::text(answer, "application/x-thrift");
        } catch (...) {
            return Answer::statusOnly(500);
        }
    });
}

NoteServicePeer::~NoteServicePeer()
{
    // Stops the server before the peer's members are destroyed, so no request runs during
    // teardown.
    m_server->stop();
}

std::string NoteServicePeer::host() const
{
    return "localhost:" + std::to_string(m_server->port());
}

void NoteServicePeer::addUser(const std::string& username, const std::string& password, const std::string& shardId)
{
    std::lock_guard lock(m_state->mutex);
    // In C++17 the right side is evaluated before operator[] inserts, so the first user gets id 1.
    // Re-adding an existing name replaces its account with a new id, for example 3 when two users
    // are already present.
    m_state->users[username] = State::Account { password, shardId, static_cast<int>(m_state->users.size()) + 1 };
}

void NoteServicePeer::addNotebook(const std::string& guid, const std::string& name, bool isDefault)
{
    std::lock_guard lock(m_state->mutex);
    Notebook notebook;
    notebook.__set_guid(guid);
    notebook.__set_name(name);
    // Guids are not checked for uniqueness, and more than one notebook may be marked default.
    notebook.__set_defaultNotebook(isDefault);
    m_state->notebooks.push_back(notebook);
}

void NoteServicePeer::setAcceptsVersion(bool accepts)
{
    std::lock_guard lock(m_state->mutex);
    m_state->acceptsVersion = accepts;
}

void NoteServicePeer::failNextNoteWithUserError(int code, const std::string& parameter)
{
    std::lock_guard lock(m_state->mutex);
    // Stays armed until the next createNote that passes the token check. Calling this again
    // replaces the pending error.
    m_state->nextUserError = userError(code, parameter);
}

void NoteServicePeer::failNextNoteWithSystemError(int code, const std::string& message)
{
    std::lock_guard lock(m_state->mutex);
    noteservice::SystemError error;
    error.errorCode = code;
    error.__set_message(message);
    m_state->nextSystemError = error;
}

// Returns a copy taken under the lock, so callers can read it while requests keep arriving.
std::vector<Note> NoteServicePeer::notes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->notes;
}
std::vector<std::string> NoteServicePeer::versionChecks() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->versionChecks;
}
int NoteServicePeer::logins() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->logins;
}

}
