#pragma once

// FormServicePeer: a loopback web service over TLS that logs users in with a user name
// (or e-mail) and a password and saves what they send, as one of the password-based
// sharing services does:
//
//   FeedReader     POST /accounts/ClientLogin (a session with "Auth"), GET
//                  /reader/api/0/token and POST /reader/api/0/item/edit with that session
//   ReadingList    POST /api/authenticate, POST /api/add (403 for bad credentials)
//   ReadLater      POST /v2/auth, POST /v2/send with the application key (401 and an
//                  "X-Error" header for bad credentials; "new" and "update_tags" JSON)
//   BookmarkBoard  POST /v1/posts/get, GET /v1/posts/add with Basic credentials ("401
//                  Forbidden" for bad ones)
//   Blog           POST /api/authenticate, POST /api/write as a form or a multipart body
//                  (403 for bad credentials)
//
// Every form body is decoded as a form, so that a value the client did not encode
// (a "+", an "&") arrives changed and shows.

#include "peers/OriginServer.h"
#include "peers/PeerForms.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peers {

class FormServicePeer {
public:
    enum class Service { FeedReader, ReadingList, ReadLater, BookmarkBoard, Blog };

    explicit FormServicePeer(Service service, std::string apiKey = {});
    ~FormServicePeer();

    // "localhost:<port>".
    std::string host() const;
    OriginServer& server() { return *m_server; }

    void addAccount(const std::string& user, const std::string& password);

    // One saved share: its fields (form, query or multipart parts by name).
    std::vector<std::map<std::string, std::string>> saved() const;
    int logins() const;

private:
    using Fields = std::map<std::string, std::string>;

    // Called with the lock held.
    Answer handle(const RecordedRequest& request);
    Answer handleFeedReader(const RecordedRequest& request, const std::string& path, Fields& form);
    Answer handleReadingList(const std::string& path, Fields& form);
    Answer handleReadLater(const std::string& path, Fields& form);
    Answer handleBookmarkBoard(const RecordedRequest& request, const std::string& path);
    Answer handleBlog(const RecordedRequest& request, const std::string& path, const Fields& form);
    bool accepts(const std::string& user, const std::string& password) const;

    Service m_service;
    std::string m_apiKey;
    std::unique_ptr<OriginServer> m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_accounts;
    std::vector<std::map<std::string, std::string>> m_saved;
    std::map<std::string, std::string> m_sessions; // Auth -> user
    int m_logins { 0 };
};

}
