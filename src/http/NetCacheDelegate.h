#pragma once

// NetCacheDelegate: what the request engine asks of a download cache. NetDownloadCache
// is the one implementation. The engine calls it from the network thread, so a cache
// guards its own state.

#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <optional>
#include <string>

class NetHTTPRequest;

// Cache policy bits of a request (0: the cache's default policy).
namespace NetCachePolicy {
inline constexpr int UseDefault = 0;
inline constexpr int DoNotReadFromCache = 1;
inline constexpr int DoNotWriteToCache = 2;
inline constexpr int AskServerIfModifiedWhenStale = 4;
inline constexpr int AskServerIfModified = 8;
inline constexpr int OnlyLoadIfNotCached = 16;
inline constexpr int DontLoad = 32;
inline constexpr int FallbackToCacheIfLoadFails = 64;
}

// Where a response is kept.
namespace NetCacheStoragePolicy {
inline constexpr int ForSessionDuration = 0;
inline constexpr int Permanently = 1;
}

class NetCacheDelegate {
public:
    virtual ~NetCacheDelegate() = default;

    virtual int defaultCachePolicy() const = 0;
    virtual bool canUseCachedDataForRequest(NetHTTPRequest& request) = 0;
    virtual bool isCachedDataCurrentForRequest(NetHTTPRequest& request) = 0;
    virtual void storeResponseForRequest_maxAge(NetHTTPRequest& request, double maxAge) = 0;
    virtual std::optional<platform::Date> expiryDateForRequest_maxAge(NetHTTPRequest& request, double maxAge) = 0;
    virtual void updateExpiryForRequest_maxAge(NetHTTPRequest& request, double maxAge) = 0;

    virtual std::optional<std::string> pathToCachedResponseHeadersForURL(const platform::net::URL& url) = 0;
    virtual std::optional<std::string> pathToCachedResponseDataForURL(const platform::net::URL& url) = 0;
    virtual std::optional<platform::net::HTTPHeaders> cachedResponseHeadersForURL(const platform::net::URL& url) = 0;
    virtual std::optional<platform::Data> cachedResponseDataForURL(const platform::net::URL& url) = 0;

    virtual void removeCachedDataForURL(const platform::net::URL& url) = 0;
    virtual void removeCachedDataForRequest(NetHTTPRequest& request) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};
