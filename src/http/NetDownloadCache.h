#pragma once

// NetDownloadCache: GET responses kept on disk, headers and body, in a session store
// (emptied with the session) and a permanent store, with the rules that decide whether a
// request may be answered from them: the request's cache policy, the server's
// Cache-Control, Pragma and Expires headers, and revalidation with "If-None-Match" and
// "If-Modified-Since". Files are named by the MD5 of the URL and written whole (a reader
// never sees half a file); every path goes through the folder guard.

#include "http/NetCacheDelegate.h"
#include "platform/foundation/Result.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class NetDownloadCache : public NetCacheDelegate, public std::enable_shared_from_this<NetDownloadCache> {
public:
    NetDownloadCache() = default;
    static std::shared_ptr<NetDownloadCache> create() { return std::make_shared<NetDownloadCache>(); }
    // The process's cache under the caches folder ("NetHTTPRequestCache").
    static std::shared_ptr<NetDownloadCache> sharedCache();

    std::optional<std::string> storagePath() const;
    // Empties the old session store, makes the folders and empties the new session
    // store. Fails when something that is not a folder is in the way, or a folder cannot
    // be made.
    platform::Result<void> setStoragePath(std::optional<std::string> path);
    int defaultCachePolicy() const override;
    void setDefaultCachePolicy(int policy);
    bool shouldRespectCacheControlHeaders() const;
    void setShouldRespectCacheControlHeaders(bool respect);

    bool canUseCachedDataForRequest(NetHTTPRequest& request) override;
    bool isCachedDataCurrentForRequest(NetHTTPRequest& request) override;
    void storeResponseForRequest_maxAge(NetHTTPRequest& request, double maxAge) override;
    std::optional<platform::Date> expiryDateForRequest_maxAge(NetHTTPRequest& request, double maxAge) override;
    void updateExpiryForRequest_maxAge(NetHTTPRequest& request, double maxAge) override;

    std::optional<std::string> pathToStoreCachedResponseHeadersForRequest(NetHTTPRequest& request);
    std::optional<std::string> pathToStoreCachedResponseDataForRequest(NetHTTPRequest& request);
    std::optional<std::string> pathToCachedResponseHeadersForURL(const platform::net::URL& url) override;
    std::optional<std::string> pathToCachedResponseDataForURL(const platform::net::URL& url) override;
    std::optional<platform::net::HTTPHeaders> cachedResponseHeadersForURL(const platform::net::URL& url) override;
    std::optional<platform::Data> cachedResponseDataForURL(const platform::net::URL& url) override;

    void removeCachedDataForURL(const platform::net::URL& url) override;
    void removeCachedDataForRequest(NetHTTPRequest& request) override;
    // Failures are logged; clearStore answers them.
    void clearCachedResponsesForStoragePolicy(int storagePolicy) override;
    platform::Result<void> clearStore(int storagePolicy);

    static std::string keyForURL(const platform::net::URL& url);
    static bool serverAllowsResponseCachingForRequest(NetHTTPRequest& request);

private:
    std::optional<std::string> pathInStore(int storagePolicy, const std::string& fileName) const;
    static std::string dataFileName(const platform::net::URL& url);

    mutable std::recursive_mutex m_accessLock;
    std::optional<std::string> m_storagePath;
    int m_defaultCachePolicy { NetCachePolicy::AskServerIfModifiedWhenStale };
    bool m_shouldRespectCacheControlHeaders { true };
};
