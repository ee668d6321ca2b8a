#pragma once

// CSRestClient: the signed calls of the cloud store's REST interface (version "1", over
// https only) for one linked user of a session, each reported to the delegate. The hosts
// come from the settings (cloudstore.api_host, cloudstore.content_host). Requests run as
// asynchronous URL connections on the main run loop; destroying the client cancels every
// running request, and no callback follows.
//
// A client whose user is no longer linked (the session unlinked it) sends nothing: its
// calls end in their failure callbacks with a 401 of the cloud store domain.

#include "cloudstore/CSRequest.h"
#include "cloudstore/CSRestClientDelegate.h"
#include "cloudstore/CSSession.h"

#include "platform/foundation/Result.h"
#include "platform/net/URLRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class CSRestClient : public std::enable_shared_from_this<CSRestClient> {
public:
    // For the session's first linked user, or for no user when none is linked.
    static std::shared_ptr<CSRestClient> initWithSession(std::shared_ptr<CSSession> session);
    // Nothing (and an ERROR line) without a session.
    static std::shared_ptr<CSRestClient> initWithSession_userId(std::shared_ptr<CSSession> session, std::optional<std::string> userId);
    ~CSRestClient();

    std::shared_ptr<CSRestClientDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CSRestClientDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::optional<std::string>& userId() const { return m_userId; }

    // "<display name without spaces>/<short version> OfficialCloudStoreSdk/1.0".
    static const std::string& userAgent();
    // The first preferred language the bundle has, else "en".
    static const std::string& bestLanguage();
    // UTF-8 percent escapes for everything but letters, digits, "-", ".", "_" and "/".
    static std::string escapePath(const std::string& path);

    std::shared_ptr<GOAuthCredentialConcreteStore> credentialStore() const;
    // The signed request of every call but the upload.
    platform::Result<platform::net::URLRequest> requestWithHost_path_parameters_method(const std::string& host, const std::string& path,
        const std::map<std::string, std::string>& parameters, const std::optional<std::string>& method);
    platform::Result<platform::net::URLRequest> requestWithHost_path_parameters(
        const std::string& host, const std::string& path, const std::map<std::string, std::string>& parameters)
    {
        return requestWithHost_path_parameters_method(host, path, parameters, std::nullopt);
    }
    std::size_t requestCount() const;

    void loadMetadata(const std::string& path) { loadMetadata_withParams(path, {}); }
    void loadMetadata_withHash(const std::string& path, const std::string& hash) { loadMetadata_withParams(path, { { "hash", hash } }); }
    void loadMetadata_atRev(const std::string& path, const std::string& rev) { loadMetadata_withParams(path, { { "rev", rev } }); }
    void loadMetadata_withParams(const std::string& path, const std::map<std::string, std::string>& params);
    void loadFile_intoPath(const std::string& path, const std::string& destPath) { loadFile_atRev_intoPath(path, std::nullopt, destPath); }
    void loadFile_atRev_intoPath(const std::string& path, const std::optional<std::string>& rev, const std::string& destPath);
    void cancelFileLoad(const std::string& path);
    void loadThumbnail_ofSize_intoPath(const std::string& path, const std::optional<std::string>& size, const std::string& destPath);
    void cancelThumbnailLoad_size(const std::string& path, const std::optional<std::string>& size);
    void createFolder(const std::string& path);
    void deletePath(const std::string& path);
    void copyFrom_toPath(const std::string& from, const std::string& to);
    void moveFrom_toPath(const std::string& from, const std::string& to);
    void restoreFile_toRev(const std::string& path, const std::string& rev);
    void loadRevisionsForFile(const std::string& path) { loadRevisionsForFile_limit(path, 10); }
    void loadRevisionsForFile_limit(const std::string& path, long limit);
    void loadAccountInfo();
    void searchPath_forKeyword(const std::string& path, const std::string& keyword);
    void loadSharableLinkForFile(const std::string& path);
    void loadStreamableURLForFile(const std::string& path);

    // Uploads the local file as `filename` into the remote folder `path`, never replacing
    // a remote file of that name ("overwrite" = "false", and "parent_rev" when given).
    void uploadFile_toPath_withParentRev_fromPath(
        const std::string& filename, const std::string& path, const std::optional<std::string>& parentRev, const std::string& sourcePath);
    // The same without parameters.
    void uploadFile_toPath_fromPath(const std::string& filename, const std::string& path, const std::string& sourcePath);
    void cancelFileUpload(const std::string& destPath);

private:
    enum class Kept { Requests, Loads, ImageLoads, Uploads, RequestsForever };
    using Finished = std::function<void(CSRestClient&, CSRequest&)>;
    using Failed = std::function<void(CSRestClient&, const platform::Error&)>;
    using Tell = std::function<void(CSRestClientDelegate&, CSRestClient&, CSRequest&)>;
    using TellObject = std::function<void(CSRestClientDelegate&, CSRestClient&, const platform::Value&)>;
    // The success half of a call that reports with one callback: a failed request goes to
    // `failed` after the sign-in check; otherwise `tell` runs when the delegate takes
    // `callback`.
    static Finished successTo(CSRestClientDelegate::Callback callback, Failed failed, Tell tell);
    // The same for a call whose answer must be a JSON object (any other answer fails as an
    // invalid response); `tell` gets the object.
    static Finished objectTo(CSRestClientDelegate::Callback callback, Failed failed, TellObject tell);

    void start(platform::Result<platform::net::URLRequest> request, platform::Dictionary userInfo, Kept kept, std::string key,
        Finished finished, Failed failed, CSRequest::Completion progress = nullptr);
    void forget(Kept kept, const std::string& key, const CSRequest& request);
    void checkForAuthenticationFailure(const CSRequest& request);
    void checkForAuthenticationFailure(const platform::Error& error);
    bool delegateResponds(CSRestClientDelegate::Callback callback) const;
    void uploadWithParameters(const std::string& filename, const std::string& path,
        const std::optional<std::map<std::string, std::string>>& parameters, const std::string& sourcePath);

    std::shared_ptr<CSSession> m_session;
    std::optional<std::string> m_userId;
    std::string m_root;
    std::set<std::shared_ptr<CSRequest>> m_requests;
    // Keyed by remote path (thumbnails by "path##size", uploads by destination). A second
    // request under a key joins the first rather than replacing it, so neither is lost.
    std::multimap<std::string, std::shared_ptr<CSRequest>> m_loadRequests;
    std::multimap<std::string, std::shared_ptr<CSRequest>> m_imageLoadRequests;
    std::multimap<std::string, std::shared_ptr<CSRequest>> m_uploadRequests;
    std::weak_ptr<CSRestClientDelegate> m_delegate;
};
