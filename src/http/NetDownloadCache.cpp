/*
 * Keeps HTTP responses on disk as two files per URL: a property list of the response headers, with
 * an expiry time and the status code added under private header names, and the body. Both files
 * are named by the upper-case MD5 hex of the URL. Write paths come from pathInStore under the
 * session or permanent folder, while lookups try the session store first and then the permanent
 * one. canUseCachedDataForRequest applies the request's policy bits and then defers to
 * isCachedDataCurrentForRequest, and storeResponseForRequest_maxAge writes both files after a
 * successful response. Most methods take m_accessLock and call one another while holding it, which
 * is why the mutex is recursive.
 */
#include "http/NetDownloadCache.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/security/Digest.h"

#include <cctype>
#include <cstdlib>

using namespace platform;

namespace {

constexpr const char* kSessionStore = "SessionStore";
constexpr const char* kPermanentStore = "PermanentStore";
// Private header names stored alongside the server's headers: the expiry as decimal seconds since
// 1970, and the response status code.
constexpr const char* kExpiresHeader = "X-NetHTTPRequest-Expires";
constexpr const char* kStatusCodeHeader = "X-NetHTTPRequest-Response-Status-Code";

Error cacheError(const char* name, const std::string& description)
{
    // Cache errors all carry code -1 and differ only by name and description.
    return Error(name, -1, Dictionary { { kLocalizedDescriptionKey, description } });
}

const char* storeName(int storagePolicy)
{
    // Any policy other than ForSessionDuration, including unknown values, selects the permanent
    // store.
    return storagePolicy == NetCacheStoragePolicy::ForSessionDuration ? kSessionStore : kPermanentStore;
}

double wallClockNow()
{
    // Same unit as the expiry string written under kExpiresHeader, so the two compare directly.
    return currentDate().secondsSince1970;
}

}

std::shared_ptr<NetDownloadCache> NetDownloadCache::sharedCache()
{
    // Built once, on the first call. If setStoragePath fails, the failure is only logged and the
    // cache is still returned, with its storage path already set.
    static std::shared_ptr<NetDownloadCache> cache = [] {
        auto made = NetDownloadCache::create();
        (void)FileManager::createDirectory(Folders::caches(), Intermediates::Create);
        if (auto set = made->setStoragePath(Folders::caches() + "/NetHTTPRequestCache"); !set.ok())
            log("NetDownloadCache: " + set.error().localizedDescription());
        return made;
    }();
    return cache;
}

std::optional<std::string> NetDownloadCache::storagePath() const
{
    std::lock_guard lock(m_accessLock);
    return m_storagePath;
}

Result<void> NetDownloadCache::setStoragePath(std::optional<std::string> path)
{
    std::lock_guard lock(m_accessLock);
    // The old location's session store is emptied before the path changes; clearStore re-enters
    // the recursive lock.
    if (m_storagePath)
        (void)clearStore(NetCacheStoragePolicy::ForSessionDuration);
    m_storagePath = std::move(path);
    // With no path, pathInStore yields nothing, so the cache stores and finds nothing.
    if (!m_storagePath)
        return Ok {};
    // The root is listed first so it exists before its two store folders are made inside it.
    for (const std::string& folder : { *m_storagePath, *m_storagePath + "/" + kSessionStore, *m_storagePath + "/" + kPermanentStore }) {
        if (FileManager::fileExists(folder)) {
            if (!FileManager::isDirectory(folder))
                return cacheError("FileExistsAtCachePath",
                    format("Cannot create a directory for the cache at '%@', because a file already exists", folder));
            continue;
        }
        (void)FileManager::createDirectory(folder);
        // The result of createDirectory is ignored; success is judged by whether a folder is now
        // there.
        if (!FileManager::isDirectory(folder))
            return cacheError("FailedToCreateCacheDirectory", format("Failed to create a directory for the cache at '%@'", folder));
    }
    // The new session store starts empty, so files left from an earlier session are never served.
    return clearStore(NetCacheStoragePolicy::ForSessionDuration);
}

int NetDownloadCache::defaultCachePolicy() const
{
    std::lock_guard lock(m_accessLock);
    return m_defaultCachePolicy;
}

void NetDownloadCache::setDefaultCachePolicy(int policy)
{
    std::lock_guard lock(m_accessLock);
    // UseDefault cannot be the default itself, so it maps to AskServerIfModifiedWhenStale.
    m_defaultCachePolicy = policy == NetCachePolicy::UseDefault ? NetCachePolicy::AskServerIfModifiedWhenStale : policy;
}

bool NetDownloadCache::shouldRespectCacheControlHeaders() const
{
    std::lock_guard lock(m_accessLock);
    return m_shouldRespectCacheControlHeaders;
}

void NetDownloadCache::setShouldRespectCacheControlHeaders(bool respect)
{
    std::lock_guard lock(m_accessLock);
    m_shouldRespectCacheControlHeaders = respect;
}

std::string NetDownloadCache::keyForURL(const net::URL& url)
{
    std::string text = url.absoluteString();
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    return text::toUpper(md5Hex(text));
}

std::string NetDownloadCache::dataFileName(const net::URL& url)
{
    std::string extension = url.pathExtension();
    // The extension comes from the network: it names a file only when it is plain.
    bool plain = !extension.empty() && extension.size() <= 16;
    for (char c : extension)
        plain = plain && std::isalnum(static_cast<unsigned char>(c));
    // For example, ".../photo.JPG" gives KEY.JPG, while no extension, or one with a dot-free but
    // non-alphanumeric character such as "p-1", gives KEY.html.
    return keyForURL(url) + "." + (plain ? extension : std::string("html"));
}

std::optional<std::string> NetDownloadCache::pathInStore(int storagePolicy, const std::string& fileName) const
{
    // pathInStore takes no lock, so callers must hold m_accessLock while it reads m_storagePath.
    if (!m_storagePath)
        return std::nullopt;
    auto path = Folders::guardedPath(*m_storagePath + "/" + storeName(storagePolicy), fileName);
    // A name the guard rejects gives no path, and callers then treat the entry as neither stored
    // nor cached.
    if (!path.ok())
        return std::nullopt;
    return path.value();
}

std::optional<std::string> NetDownloadCache::pathToStoreCachedResponseHeadersForRequest(NetHTTPRequest& request)
{
    std::lock_guard lock(m_accessLock);
    auto url = request.url();
    if (!url)
        return std::nullopt;
    // This is where the headers would be written for the request's storage policy; the file need
    // not exist yet.
    return pathInStore(request.cacheStoragePolicy(), keyForURL(*url) + ".cachedheaders");
}

std::optional<std::string> NetDownloadCache::pathToStoreCachedResponseDataForRequest(NetHTTPRequest& request)
{
    std::lock_guard lock(m_accessLock);
    auto url = request.url();
    if (!url)
        return std::nullopt;
    return pathInStore(request.cacheStoragePolicy(), dataFileName(*url));
}

std::optional<std::string> NetDownloadCache::pathToCachedResponseHeadersForURL(const net::URL& url)
{
    std::lock_guard lock(m_accessLock);
    // A copy in the session store shadows one in the permanent store for the same URL.
    for (int policy : { NetCacheStoragePolicy::ForSessionDuration, NetCacheStoragePolicy::Permanently }) {
        auto path = pathInStore(policy, keyForURL(url) + ".cachedheaders");
        if (path && FileManager::fileExists(*path))
            return path;
    }
    return std::nullopt;
}

std::optional<std::string> NetDownloadCache::pathToCachedResponseDataForURL(const net::URL& url)
{
    std::lock_guard lock(m_accessLock);
    for (int policy : { NetCacheStoragePolicy::ForSessionDuration, NetCacheStoragePolicy::Permanently }) {
        auto path = pathInStore(policy, dataFileName(url));
        if (path && FileManager::fileExists(*path))
            return path;
    }
    return std::nullopt;
}

std::optional<net::HTTPHeaders> NetDownloadCache::cachedResponseHeadersForURL(const net::URL& url)
{
    std::lock_guard lock(m_accessLock);
    auto path = pathToCachedResponseHeadersForURL(url);
    if (!path)
        return std::nullopt;
    auto read = PropertyList::readFile(*path);
    // A missing, unreadable or non-dictionary file counts as not cached. The result also holds the
    // private expiry and status headers.
    if (!read.ok() || !read->isDictionary())
        return std::nullopt;
    net::HTTPHeaders headers;
    for (const auto& [name, value] : read->asDictionary())
        headers.set(name, value.toString());
    return headers;
}

std::optional<Data> NetDownloadCache::cachedResponseDataForURL(const net::URL& url)
{
    std::lock_guard lock(m_accessLock);
    auto path = pathToCachedResponseDataForURL(url);
    if (!path)
        return std::nullopt;
    auto data = FileManager::readData(*path);
    if (!data.ok())
        return std::nullopt;
    return data.value();
}

bool NetDownloadCache::canUseCachedDataForRequest(NetHTTPRequest& request)
{
    std::lock_guard lock(m_accessLock);
    int policy = request.cachePolicy();
    auto url = request.url();
    // DoNotReadFromCache beats every other bit.
    if ((policy & NetCachePolicy::DoNotReadFromCache) || !url)
        return false;
    // DontLoad answers yes even when nothing is cached.
    if (policy & NetCachePolicy::DontLoad)
        return true;
    if (!pathToCachedResponseHeadersForURL(*url) || !pathToCachedResponseDataForURL(*url))
        return false;
    if (policy & NetCachePolicy::OnlyLoadIfNotCached)
        return true;
    // The fallback applies only once the request has finished.
    if (request.complete() && (policy & NetCachePolicy::FallbackToCacheIfLoadFails))
        return true;
    if (!(policy & NetCachePolicy::AskServerIfModifiedWhenStale)) {
        // Without either "ask server" bit, the cache is not used. With AskServerIfModified alone,
        // it is used only after the server's response headers are in.
        if (!(policy & NetCachePolicy::AskServerIfModified))
            return false;
        if (!request.responseHeaders())
            return false;
    }
    return isCachedDataCurrentForRequest(request);
}

bool NetDownloadCache::isCachedDataCurrentForRequest(NetHTTPRequest& request)
{
    std::lock_guard lock(m_accessLock);
    auto url = request.url();
    if (!m_storagePath || !url)
        return false;
    auto stored = cachedResponseHeadersForURL(*url);
    if (!stored || !pathToCachedResponseDataForURL(*url))
        return false;
    // A 304 means the server confirmed the cached copy.
    if (request.responseStatusCode() == 304)
        return true;
    auto response = request.responseHeaders();
    if (request.complete() && response) {
        // Both validators must be present in the new response and equal the stored ones. A
        // response lacking Etag or Last-Modified counts as changed.
        for (const char* name : { "Etag", "Last-Modified" }) {
            auto fresh = response->get(name);
            if (!fresh || fresh != stored->get(name))
                return false;
        }
    }
    // When cache-control headers are ignored, the stored expiry plays no part.
    if (!m_shouldRespectCacheControlHeaders)
        return true;
    auto expires = stored->get(kExpiresHeader);
    // A missing expiry, or one that fails to parse (strtod gives 0), counts as stale.
    return expires && std::strtod(expires->c_str(), nullptr) >= wallClockNow();
}

bool NetDownloadCache::serverAllowsResponseCachingForRequest(NetHTTPRequest& request)
{
    auto headers = request.responseHeaders();
    if (!headers)
        return false;
    // Any one directive of the list decides: an answer meant for no store, or only for
    // the user it was made for, is not written to a shared disk cache.
    auto hasDirective = [&](const char* header, std::initializer_list<const char*> refused) {
        auto value = headers->get(header);
        if (!value)
            return false;
        // For example, "public, max-age=60, Private" splits into "public", "max-age" and "private"
        // after lowercasing, trimming and cutting at "=", and "private" refuses caching.
        // "no-cache=\"Set-Cookie\"" likewise reduces to "no-cache".
        for (const std::string& part : text::components(text::toLowerASCII(*value), ",")) {
            std::string directive = text::trimWhitespaceAndNewlines(part);
            directive = directive.substr(0, directive.find('='));
            for (const char* name : refused) {
                if (text::trimWhitespaceAndNewlines(directive) == name)
                    return true;
            }
        }
        return false;
    };
    return !hasDirective("Cache-Control", { "no-cache", "no-store", "private" }) && !hasDirective("Pragma", { "no-cache" });
}

std::optional<Date> NetDownloadCache::expiryDateForRequest_maxAge(NetHTTPRequest& request, double maxAge)
{
    auto headers = request.responseHeaders();
    // A maxAge of 0 means the lifetime comes from the response. For example, "max-age = 3600"
    // skips the spaces and "=" after the name and yields 3600.
    if (maxAge == 0 && headers) {
        if (auto control = headers->get("Cache-Control")) {
            std::string value = text::toLowerASCII(*control);
            if (auto at = value.find("max-age"); at != std::string::npos) {
                std::size_t pos = at + 7;
                while (pos < value.size() && (value[pos] == ' ' || value[pos] == '='))
                    ++pos;
                maxAge = std::strtod(value.c_str() + pos, nullptr);
            }
        }
    }
    // If max-age is absent, zero or unparsable, the Expires header is used instead, and with
    // neither there is no expiry.
    if (maxAge == 0) {
        if (headers) {
            if (auto expires = headers->get("Expires"))
                return NetHTTPRequest::dateFromRFC1123String(*expires);
        }
        return std::nullopt;
    }
    // For example, a maxAge of 3600 at time T gives the date T + 3600 seconds.
    return Date { wallClockNow() + maxAge };
}

void NetDownloadCache::updateExpiryForRequest_maxAge(NetHTTPRequest& request, double maxAge)
{
    std::lock_guard lock(m_accessLock);
    // Rewrites the expiry in the headers file at the request's store path. When no expiry can be
    // derived, the file keeps its old one.
    auto path = pathToStoreCachedResponseHeadersForRequest(request);
    if (!path)
        return;
    auto read = PropertyList::readFile(*path);
    if (!read.ok() || !read->isDictionary())
        return;
    auto expiry = expiryDateForRequest_maxAge(request, maxAge);
    if (!expiry)
        return;
    Dictionary headers = read->asDictionary();
    headers[kExpiresHeader] = format("%f", expiry->secondsSince1970);
    auto text = PropertyList::serialize(headers);
    if (text.ok())
        (void)FileManager::writeData(*path, text.value());
}

void NetDownloadCache::storeResponseForRequest_maxAge(NetHTTPRequest& request, double maxAge)
{
    std::lock_guard lock(m_accessLock);
    auto response = request.responseHeaders();
    if (request.error() || !response || (request.cachePolicy() & NetCachePolicy::DoNotWriteToCache))
        return;
    int status = request.responseStatusCode();
    // Only 200 and the redirects 301, 302, 303 and 307 are stored.
    if (status != 200 && status != 301 && status != 302 && status != 303 && status != 307)
        return;
    if (m_shouldRespectCacheControlHeaders && !serverAllowsResponseCachingForRequest(request))
        return;
    auto headersPath = pathToStoreCachedResponseHeadersForRequest(request);
    auto dataPath = pathToStoreCachedResponseDataForRequest(request);
    if (!headersPath || !dataPath)
        return;

    Dictionary stored;
    for (const auto& [name, value] : response->fields()) {
        if (request.isResponseCompressed() && net::HTTPHeaders::namesEqual(name, "Content-Encoding"))
            continue; // The body is kept inflated.
        stored[name] = value;
    }
    if (auto expiry = expiryDateForRequest_maxAge(request, maxAge))
        stored[kExpiresHeader] = format("%f", expiry->secondsSince1970);
    stored[kStatusCodeHeader] = std::to_string(status);
    auto text = PropertyList::serialize(stored);
    // The headers are written first; if that fails, the body is not written.
    if (!text.ok() || !FileManager::writeData(*headersPath, text.value()).ok())
        return;

    if (auto body = request.responseData()) {
        (void)FileManager::writeData(*dataPath, *body);
    } else if (auto downloaded = request.downloadDestinationPath(); downloaded && *downloaded != *dataPath) {
        // The copy goes to a uniquely named ".part" file and is then moved over the old body, so
        // readers see either the old file or the whole new one. When the download already landed
        // at dataPath, nothing needs copying.
        std::string staging = *dataPath + "." + makeUUIDString() + ".part";
        if (FileManager::copyItem(*downloaded, staging).ok()) {
            (void)FileManager::removeItem(*dataPath);
            if (!FileManager::moveItem(staging, *dataPath).ok())
                (void)FileManager::removeItem(staging);
        }
    }
}

void NetDownloadCache::removeCachedDataForURL(const net::URL& url)
{
    std::lock_guard lock(m_accessLock);
    // Each lookup finds the session copy first, so when both stores hold the URL, the permanent
    // copy stays.
    if (auto headers = pathToCachedResponseHeadersForURL(url))
        (void)FileManager::removeItem(*headers);
    if (auto data = pathToCachedResponseDataForURL(url))
        (void)FileManager::removeItem(*data);
}

void NetDownloadCache::removeCachedDataForRequest(NetHTTPRequest& request)
{
    if (auto url = request.url())
        removeCachedDataForURL(*url);
}

void NetDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy)
{
    if (auto cleared = clearStore(storagePolicy); !cleared.ok())
        log("NetDownloadCache: " + cleared.error().localizedDescription());
}

Result<void> NetDownloadCache::clearStore(int storagePolicy)
{
    std::lock_guard lock(m_accessLock);
    // No storage path or no store folder means there is nothing to clear, and this counts as
    // success.
    if (!m_storagePath)
        return Ok {};
    std::string folder = *m_storagePath + "/" + storeName(storagePolicy);
    if (!FileManager::isDirectory(folder))
        return Ok {};
    auto entries = FileManager::contentsOfDirectory(folder);
    if (!entries.ok())
        return cacheError("FailedToTraverseCacheDirectory", format("Listing cache directory failed at path '%@'", folder));
    for (const auto& name : entries.value()) {
        std::string path = folder;
        path.append("/").append(name);
        // Removal stops at the first failure, and later entries stay in place.
        if (!FileManager::removeItem(path).ok())
            return cacheError("FailedToRemoveCacheFile", format("Failed to remove cached data at path '%@'", path));
    }
    return Ok {};
}
