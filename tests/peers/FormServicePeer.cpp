/*
 * Runs a loopback TLS web service that acts as one of five password-based sharing services, chosen
 * at construction, and records logins and saved shares for tests to read. The server's handler
 * calls handle, which takes the mutex once and dispatches on the service kind to one per-service
 * handler. Those handlers read and change the accounts, sessions, saved list and login count
 * without locking again, so they depend on that outer lock. Tests register accounts with
 * addAccount, point a client at host(), then read saved() and logins(), which lock the same mutex.
 * The destructor stops the server before the members the handler touches are destroyed.
 */
#include "peers/FormServicePeer.h"

#include "peers/TestCertificates.h"

namespace peers {

FormServicePeer::FormServicePeer(Service service, std::string apiKey)
    : m_service(service),
      m_apiKey(std::move(apiKey)),
      m_server(std::make_unique<OriginServer>(OriginServer::Options { TestCertificates::shared().localhost(), false }))
{
    // The handler captures this, so it may run only while the peer is alive. That is why the
    // destructor stops the server first.
    m_server->setHandler([this](const RecordedRequest& request) { return handle(request); });
}

FormServicePeer::~FormServicePeer()
{
    // m_server is declared before the mutex and maps, so it is destroyed after them. Stopping it
    // here keeps a late request from reaching members that are already gone.
    m_server->stop();
}

std::string FormServicePeer::host() const
{
    // The port is whichever one the server bound, so tests must ask for it and cannot fix it in
    // advance.
    return "localhost:" + std::to_string(m_server->port());
}

void FormServicePeer::addAccount(const std::string& user, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_accounts[user] = password;
}

std::vector<std::map<std::string, std::string>> FormServicePeer::saved() const
{
    std::lock_guard lock(m_mutex);
    return m_saved;
}

int FormServicePeer::logins() const
{
    std::lock_guard lock(m_mutex);
    return m_logins;
}

// Takes no lock of its own and is reached only through handle, which already holds m_mutex. An
// unregistered user or a different password both give false.
bool FormServicePeer::accepts(const std::string& user, const std::string& password) const
{
    auto found = m_accounts.find(user);
    return found != m_accounts.end() && found->second == password;
}

Answer FormServicePeer::handle(const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    const std::string path = request.path();
    // Uses a prefix match, so "application/x-www-form-urlencoded; charset=utf-8" still counts as a
    // form. A request with no Content-Type at all also counts as one.
    const bool isForm
        = request.header("Content-Type").value_or("").rfind("application/x-www-form-urlencoded", 0) == 0 || !request.header("Content-Type");
    // The body is decoded for every service, including BookmarkBoard, which ignores it. Fields is
    // passed on non-const because operator[] on a missing key inserts an empty value, and the
    // handlers compare against that.
    auto form = formFields(request.body);
    switch (m_service) {
    case Service::FeedReader:
        return handleFeedReader(request, path, form);
    case Service::ReadingList:
        return isForm && request.method == "POST" ? handleReadingList(path, form) : Answer::statusOnly(400);
    case Service::ReadLater:
        return isForm && request.method == "POST" ? handleReadLater(path, form) : Answer::statusOnly(400);
    case Service::BookmarkBoard:
        return handleBookmarkBoard(request, path);
    case Service::Blog:
        return request.method == "POST" ? handleBlog(request, path, form) : Answer::statusOnly(400);
    }
    // Reached only if m_service holds a value outside the five enumerators, since every case
    // returns.
    return Answer::statusOnly(404);
}

Answer FormServicePeer::handleFeedReader(const RecordedRequest& request, const std::string& path, Fields& form)
{
    if (path == "/accounts/ClientLogin" && request.method == "POST") {
        // A missing field reads as an empty string through operator[], so it fails these equality
        // checks rather than throwing.
        if (form["service"] != "reader" || form["accountType"] != "GOOGLE")
            return Answer::statusOnly(400, "Error=BadRequest\n");
        if (!accepts(form["Email"], form["Passwd"]))
            return Answer::statusOnly(403, "Error=BadAuthentication\n");
        // The login count doubles as the session number. The first login answers "SID=sid-1" and
        // "Auth=auth-1", and it is registered under "auth-1".
        ++m_logins;
        std::string auth = "auth-" + std::to_string(m_logins);
        m_sessions[auth] = form["Email"];
        return Answer::text("SID=sid-" + std::to_string(m_logins) + "\nLSID=lsid\nAuth=" + auth + "\n");
    }
    std::string authorization = request.header("Authorization").value_or("");
    // 17 is the length of "GoogleLogin auth=". Any other or missing header yields an empty key,
    // which is never stored, because keys are always "auth-N".
    std::string auth = authorization.rfind("GoogleLogin auth=", 0) == 0 ? authorization.substr(17) : std::string();
    if (!m_sessions.contains(auth))
        return Answer::statusOnly(401, "Unauthorized");
    if (path == "/reader/api/0/token" && request.method == "GET")
        return Answer::text("edit-token/" + auth);
    if (path == "/reader/api/0/item/edit" && request.method == "POST") {
        // The token must be exactly the one that GET /reader/api/0/token returns for this session.
        // For example, with session "auth-1" it must be "edit-token/auth-1".
        if (form["T"] != "edit-token/" + auth)
            return Answer::statusOnly(400, "bad token");
        m_saved.push_back(form);
        return Answer::text("OK");
    }
    return Answer::statusOnly(404);
}

Answer FormServicePeer::handleReadingList(const std::string& path, Fields& form)
{
    if (path == "/api/authenticate") {
        if (!accepts(form["username"], form["password"]))
            return Answer::statusOnly(403, "403: Invalid username or password.");
        ++m_logins;
        return Answer::text("200: OK");
    }
    if (path == "/api/add") {
        if (!accepts(form["username"], form["password"]))
            return Answer::statusOnly(403, "403: Invalid username or password.");
        // The prefix test on "http" passes both http and https URLs and rejects an empty url.
        if (form["url"].rfind("http", 0) != 0)
            return Answer::statusOnly(400, "400: Bad request.");
        m_saved.push_back(form);
        return Answer::statusOnly(201, "201: URL successfully added.");
    }
    return Answer::statusOnly(404);
}

Answer FormServicePeer::handleReadLater(const std::string& path, Fields& form)
{
    // The key is checked before the credentials, so a wrong key gives 403 even for a valid user.
    if (form["apikey"] != m_apiKey)
        return Answer::statusOnly(403).header("X-Error", "Invalid API key");
    if (!accepts(form["username"], form["password"]))
        return Answer::statusOnly(401).header("X-Error", "User was not found.");
    if (path == "/v2/auth") {
        ++m_logins;
        return Answer::text("200 OK");
    }
    if (path == "/v2/send") {
        if (form["new"].empty())
            return Answer::statusOnly(400).header("X-Error", "Nothing to add");
        m_saved.push_back(form);
        return Answer::text("200 OK");
    }
    return Answer::statusOnly(404);
}

Answer FormServicePeer::handleBookmarkBoard(const RecordedRequest& request, const std::string& path)
{
    // A missing or unparsable Basic header fails the same way as a wrong password, with 401.
    auto credentials = basicCredentials(request);
    if (!credentials || !accepts(credentials->first, credentials->second))
        return Answer::statusOnly(401, "401 Forbidden");
    if (path == "/v1/posts/get" && request.method == "POST") {
        ++m_logins;
        return Answer::text("<?xml version=\"1.0\"?><posts user=\"" + credentials->first + "\"/>", "text/xml");
    }
    if (path == "/v1/posts/add" && request.method == "GET") {
        // This call saves the URL's query fields, not the decoded body.
        m_saved.push_back(queryFields(request));
        return Answer::text("<?xml version=\"1.0\"?><result code=\"done\" />", "text/xml");
    }
    return Answer::statusOnly(404);
}

Answer FormServicePeer::handleBlog(const RecordedRequest& request, const std::string& path, const Fields& form)
{
    Fields fields;
    // When the body parses as multipart, its parts replace the form entirely. If two parts share a
    // name, the later one wins.
    if (auto parts = multipartParts(request)) {
        for (auto& part : *parts)
            fields[part.name] = part.body;
    } else {
        fields = form;
    }
    if (!accepts(fields["email"], fields["password"]))
        return Answer::statusOnly(403, "Invalid credentials.");
    if (path == "/api/authenticate") {
        ++m_logins;
        return Answer::text("<tumblr version=\"1.0\"/>", "text/xml");
    }
    if (path == "/api/write") {
        if (fields["type"].empty())
            return Answer::statusOnly(400, "No post type.");
        m_saved.push_back(fields);
        // The 201 body is the number of shares saved so far by this peer, so it reads "1" after
        // the first write.
        return Answer::statusOnly(201, std::to_string(m_saved.size()));
    }
    return Answer::statusOnly(404);
}

}
