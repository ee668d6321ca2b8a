#pragma once

// NoteServicePeer: a loopback note service (over TLS unless asked otherwise), built on the processors generated
// from the sharer's own interface definition. POSTs of "application/x-thrift" to
// /edam/user reach the user store, to /edam/note/<shard> the note store of that shard;
// both speak the binary protocol with non-strict message headers.
//
// Users log in with their password and the application's consumer key and secret; a
// wrong password is refused as the service refuses it (a user error, code 8). A note is
// checked as the service would: a known token and notebook, well-formed content, and
// every resource's body hash the MD5 of its body, named by that digest in the content.
// Tests can refuse the client's version, and make the next note fail with a user error
// or a system error.

#include "peers/OriginServer.h"

#include "noteservice/NoteService_types.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace peers {

class NoteServicePeer {
public:
    enum class Transport { TLS, Plain };
    NoteServicePeer(std::string consumerKey, std::string consumerSecret, Transport transport = Transport::TLS);
    ~NoteServicePeer();

    // "localhost:<port>".
    std::string host() const;
    OriginServer& server() { return *m_server; }

    void addUser(const std::string& username, const std::string& password, const std::string& shardId);
    void addNotebook(const std::string& guid, const std::string& name, bool isDefault);
    void setAcceptsVersion(bool accepts);
    void failNextNoteWithUserError(int code, const std::string& parameter);
    void failNextNoteWithSystemError(int code, const std::string& message);

    std::vector<noteservice::Note> notes() const;
    // The client names and versions that asked, as "name major.minor".
    std::vector<std::string> versionChecks() const;
    int logins() const;

    struct State;

private:
    std::unique_ptr<OriginServer> m_server;
    std::shared_ptr<State> m_state;
};

}
