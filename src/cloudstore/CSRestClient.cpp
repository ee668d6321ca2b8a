/*
 * Builds signed requests for the cloud store's REST API and reports each answer to a weakly held
 * delegate. Each operation builds a URLRequest through requestWithHost_path_parameters_method, or
 * its own signer for uploads. It then calls start, which wraps the operation's finished handler so
 * the request is dropped from its container after the handler runs. start stores the CSRequest in
 * m_requests, or in a multimap keyed by path for loads, thumbnails and uploads, so it can be
 * cancelled by key. A request that cannot be built goes straight to the failed handler. 401 errors
 * reach the session's delegate through checkForAuthenticationFailure.
 */
#include "cloudstore/CSRestClient.h"

#include "cloudstore/CSError.h"
#include "cloudstore/CSLog.h"
#include "cloudstore/GOAuthSignatureParameter.h"
#include "cloudstore/GOAuthURLRequest.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/BodyStream.h"

#include <algorithm>

using namespace platform;
using platform::net::URL;
using platform::net::URLRequest;
using Callback = CSRestClientDelegate::Callback;

namespace {

// Timeout in seconds, set on every request built by requestWithHost_path_parameters_method.
// Uploads build their own request and do not set it.
constexpr double kRequestTimeout = 20.0;

std::string apiHost()
{
    // Read from settings on every call, so a changed host applies to the next request built.
    return Settings::string(kCSAPIHostSetting);
}

std::string contentHost()
{
    return Settings::string(kCSContentHostSetting);
}

Error notLinkedError()
{
    // Code 401 sends this through checkForAuthenticationFailure, just like a server's own 401.
    return Error(kCSErrorDomain, 401, { { kLocalizedDescriptionKey, "The account is not linked." } });
}

Dictionary userInfoFrom(const std::map<std::string, std::string>& entries)
{
    // Every entry becomes a string value under the same key.
    Dictionary info;
    for (const auto& [key, value] : entries)
        info.insert_or_assign(key, value);
    return info;
}

std::vector<CSMetadata> metadataList(const Array& array)
{
    std::vector<CSMetadata> list;
    for (const auto& element : array)
        list.push_back(element.isDictionary() ? CSMetadata(element.asDictionary()) : CSMetadata());
    return list;
}

std::string infoString(const CSRequest& request, const char* key)
{
    auto found = request.userInfo().find(key);
    // Empty when the key is missing or its value is not a string.
    return found != request.userInfo().end() && found->second.isString() ? found->second.asString() : std::string();
}

}

std::shared_ptr<CSRestClient> CSRestClient::initWithSession(std::shared_ptr<CSSession> session)
{
    // Takes the first of the session's user ids, or none when the session has none or is null.
    std::optional<std::string> userId;
    if (session) {
        auto ids = session->userIds();
        if (!ids.empty())
            userId = ids.front();
    }
    return initWithSession_userId(std::move(session), std::move(userId));
}

std::shared_ptr<CSRestClient> CSRestClient::initWithSession_userId(std::shared_ptr<CSSession> session, std::optional<std::string> userId)
{
    // A null session yields a null client after logging, and no client is made.
    if (!session) {
        CloudStoreSdkLogError("CloudStoreSDK: cannot initialize a CSRestClient with a nil session");
        return nullptr;
    }
    auto client = std::shared_ptr<CSRestClient>(new CSRestClient);
    // The root is taken from the session once, at creation, and is used in every request path.
    client->m_root = session->root();
    client->m_session = std::move(session);
    client->m_userId = std::move(userId);
    return client;
}

CSRestClient::~CSRestClient()
{
    // cancel clears each request's completions, so no handler and no delegate call follows the
    // client's destruction.
    for (auto& request : m_requests)
        request->cancel();
    for (auto* container : { &m_loadRequests, &m_imageLoadRequests, &m_uploadRequests }) {
        for (auto& [key, request] : *container)
            request->cancel();
    }
}

const std::string& CSRestClient::userAgent()
{
    // Computed once per process. Spaces are removed from the display name, so "My App" becomes
    // "MyApp" in front of "/<short version> OfficialCloudStoreSdk/1.0".
    static const std::string agent = [] {
        auto& bundle = Bundle::main();
        std::string name = text::join(text::components(bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString(), " "), "");
        return format(
            "%@/%@ OfficialCloudStoreSdk/%@", name, bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").toString(), "1.0");
    }();
    return agent;
}

const std::string& CSRestClient::bestLanguage()
{
    static const std::string language = [] {
        auto localizations = Bundle::main().preferredLocalizations();
        // Falls back to "en" when the bundle lists no localizations. The value is computed once.
        return localizations.empty() ? std::string("en") : localizations.front();
    }();
    return language;
}

std::string CSRestClient::escapePath(const std::string& path)
{
    // A path keeps its "/" separators, letters, digits and "-._"; everything else is escaped.
    return platform::escapeLegacy(path, "!#$&'()*+,:;=?@~");
}

std::shared_ptr<GOAuthCredentialConcreteStore> CSRestClient::credentialStore() const
{
    return m_session->credentialStoreForUserId(m_userId);
}

Result<URLRequest> CSRestClient::requestWithHost_path_parameters_method(const std::string& host, const std::string& path,
    const std::map<std::string, std::string>& parameters, const std::optional<std::string>& method)
{
    // Without credentials for this user the request fails as not linked, before any URL is built.
    auto store = credentialStore();
    if (!store)
        return notLinkedError();
    // Callers pass paths that start with "/", such as "/metadata/<root>/x". The escaped path
    // follows the protocol version directly.
    auto url = URL::parse(format("%@://%@/%@%@", "https", host, kCSProtocolVersion, escapePath(path)));
    if (!url)
        return Error(kCSErrorDomain, CSErrorGenericError, { { kLocalizedDescriptionKey, "The cloud store's host is not configured." } });

    // "locale" is entered first, so a caller's own "locale" parameter replaces it.
    std::map<std::string, std::string> all { { "locale", bestLanguage() } };
    for (const auto& [name, value] : parameters)
        all.insert_or_assign(name, value);
    // The store's OAuth parameters and the call's parameters form one list, and the whole list is
    // signed together.
    auto list = store->oauthParameters();
    auto given = GOURLRequestParameter::parametersFromDictionary(all);
    list.insert(list.end(), given.begin(), given.end());

    GOAuthURLRequest oauth(*url, std::move(list));
    oauth.setHTTPMethod(method.value_or("GET"));
    // A signing failure becomes this function's result. An absent signature method is passed as an
    // empty string.
    auto request = TRY(oauth.urlRequestSignedWithSecret_usingMethod(store->signingKey(), store->signatureMethod().value_or(std::string())));
    request.setTimeoutInterval(kRequestTimeout);
    request.setValueForHTTPHeaderField(userAgent(), "User-Agent");
    return request;
}

std::size_t CSRestClient::requestCount() const
{
    // Includes RequestsForever entries, which forget never removes. They count until the client is
    // destroyed.
    return m_requests.size() + m_loadRequests.size() + m_imageLoadRequests.size() + m_uploadRequests.size();
}

bool CSRestClient::delegateResponds(Callback callback) const
{
    auto delegate = m_delegate.lock();
    // False when the delegate has gone or does not implement the callback.
    return delegate && delegate->respondsTo(callback);
}

void CSRestClient::start(Result<URLRequest> request, Dictionary userInfo, Kept kept, std::string key, Finished finished, Failed failed,
    CSRequest::Completion progress)
{
    // A request that could not be built fails synchronously, with the 401 check first. finished is
    // never called for it.
    if (!request) {
        checkForAuthenticationFailure(request.error());
        failed(*this, request.error());
        return;
    }
    // The weak capture makes the completion do nothing once the client is gone. finished runs
    // before forget, so the request still counts during the handler.
    auto completion = [weak = weak_from_this(), kept, key, finished = std::move(finished)](CSRequest& done) {
        auto self = weak.lock();
        if (!self)
            return;
        finished(*self, done);
        self->forget(kept, key, done);
    };
    // A file load goes to disk and may be larger; every other answer is kept in memory.
    const bool toFile = kept == Kept::Loads || kept == Kept::ImageLoads;
    // Replaces CSRequest's own default: answers kept in memory are capped at kMaxResultBytes, and
    // file loads at kMaxDownloadBytes.
    request.value().setMaximumBodyLength(toFile ? CSRequest::kMaxDownloadBytes : CSRequest::kMaxResultBytes);
    auto made = CSRequest::initWithURLRequest_andInformTarget_selector(std::move(request.value()), std::move(completion));
    made->setUserInfo(std::move(userInfo));
    // Upload progress goes to the upload selector, and any other progress to the download
    // selector.
    if (progress)
        (kept == Kept::Uploads ? made->setUploadProgressSelector(std::move(progress))
                               : made->setDownloadProgressSelector(std::move(progress)));
    switch (kept) {
    case Kept::Requests:
    case Kept::RequestsForever:
        // Plain requests sit in a set. File, thumbnail and upload requests are keyed so the
        // matching cancel call can find every request under a path.
        m_requests.insert(std::move(made));
        break;
    case Kept::Loads:
        m_loadRequests.emplace(key, std::move(made));
        break;
    case Kept::ImageLoads:
        m_imageLoadRequests.emplace(key, std::move(made));
        break;
    case Kept::Uploads:
        m_uploadRequests.emplace(key, std::move(made));
        break;
    }
}

void CSRestClient::forget(Kept kept, const std::string& key, const CSRequest& request)
{
    auto eraseFrom = [&](std::multimap<std::string, std::shared_ptr<CSRequest>>& container) {
        // Only the entry holding this exact request is erased. Other requests under the same key
        // stay.
        auto [first, last] = container.equal_range(key);
        for (auto it = first; it != last; ++it) {
            if (it->second.get() == &request) {
                container.erase(it);
                return;
            }
        }
    };
    switch (kept) {
    case Kept::Requests:
        std::erase_if(m_requests, [&](const auto& held) { return held.get() == &request; });
        break;
    case Kept::RequestsForever:
        // Restores and revision lists stay counted until the client goes, as they always did.
        break;
    case Kept::Loads:
        eraseFrom(m_loadRequests);
        break;
    case Kept::ImageLoads:
        eraseFrom(m_imageLoadRequests);
        break;
    case Kept::Uploads:
        eraseFrom(m_uploadRequests);
        break;
    }
}

void CSRestClient::checkForAuthenticationFailure(const CSRequest& request)
{
    if (request.error())
        checkForAuthenticationFailure(*request.error());
}

void CSRestClient::checkForAuthenticationFailure(const Error& error)
{
    // Only a 401 of the cloud store domain is reported, whether it came from the server or from
    // notLinkedError.
    if (error.domain() != kCSErrorDomain || error.code() != 401)
        return;
    if (auto delegate = m_session->delegate())
        delegate->sessionDidReceiveAuthorizationFailure_userId(*m_session, m_userId.value_or(std::string()));
}

void CSRestClient::loadMetadata_withParams(const std::string& path, const std::map<std::string, std::string>& params)
{
    Dictionary info = userInfoFrom(params);
    // "path" is inserted after the parameters, so it replaces a parameter of that name in the user
    // info.
    info.insert_or_assign("path", path);
    start(
        requestWithHost_path_parameters(apiHost(), format("/metadata/%@%@", m_root, path), params), std::move(info), Kept::Requests, {},
        [path](CSRestClient& client, CSRequest& request) {
            auto delegate = client.delegate();
            // A 304 answer is reported as unchanged rather than as a failure, even though the
            // request holds a 304 error.
            if (request.statusCode() == 304) {
                if (delegate && client.delegateResponds(Callback::MetadataUnchangedAtPath))
                    delegate->restClient_metadataUnchangedAtPath(client, path);
                return;
            }
            if (!request.error()) {
                auto json = request.resultJSON();
                if (json && json->isDictionary()) {
                    if (delegate && client.delegateResponds(Callback::LoadedMetadata))
                        delegate->restClient_loadedMetadata(client, CSMetadata(json->asDictionary()));
                    return;
                }
                // A 200 whose body is not a JSON dictionary becomes CSErrorInvalidResponse and
                // falls through to the failure report.
                request.setError(Error(kCSErrorDomain, CSErrorInvalidResponse, request.userInfo()));
                CloudStoreSdkLogWarning("CloudStoreSDK: error parsing metadata");
            }
            // Reached with an error set either by the request itself or by the parse check above.
            client.checkForAuthenticationFailure(request);
            if (delegate && client.delegateResponds(Callback::LoadMetadataFailed))
                delegate->restClient_loadMetadataFailedWithError(client, *request.error());
        },
        [](CSRestClient& client, const Error& error) {
            if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadMetadataFailed))
                delegate->restClient_loadMetadataFailedWithError(client, error);
        });
}

void CSRestClient::loadFile_atRev_intoPath(const std::string& path, const std::optional<std::string>& rev, const std::string& destPath)
{
    std::map<std::string, std::string> params;
    // rev goes both into the query and into the user info, and only when one is given.
    if (rev)
        params["rev"] = *rev;
    Dictionary info { { "path", path }, { "destinationPath", destPath } };
    if (rev)
        info.insert_or_assign("rev", *rev);
    auto request = requestWithHost_path_parameters(contentHost(), format("/files/%@%@", m_root, path), params);
    auto failed = [](CSRestClient& client, const Error& error) {
        if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadFileFailed))
            delegate->restClient_loadFileFailedWithError(client, error);
    };
    // A request that could not be built is passed to start only to report the failure, so no
    // finished handler is needed.
    if (!request) {
        start(std::move(request), std::move(info), Kept::Loads, path, nullptr, failed);
        return;
    }
    // The download lands in the destination through a temporary file.
    auto finished = [failed](CSRestClient& client, CSRequest& done) {
        if (done.error()) {
            client.checkForAuthenticationFailure(done);
            failed(client, *done.error());
            return;
        }
        auto delegate = client.delegate();
        if (!delegate)
            return;
        std::string dest = infoString(done, "destinationPath");
        auto header
            = [&](const char* name) { return done.response() ? done.response()->allHeaderFields().get(name).value_or("") : std::string(); };
        // Only the first callback the delegate implements is called, tried in order: path only,
        // then with content type, then with content type and ETag.
        if (client.delegateResponds(Callback::LoadedFile))
            delegate->restClient_loadedFile(client, dest);
        else if (client.delegateResponds(Callback::LoadedFileContentType))
            delegate->restClient_loadedFile_contentType(client, dest, header("Content-Type"));
        else if (client.delegateResponds(Callback::LoadedFileContentTypeETag))
            delegate->restClient_loadedFile_contentType_eTag(client, dest, header("Content-Type"), header("Etag"));
    };
    auto progress = [weak = weak_from_this()](CSRequest& running) {
        auto self = weak.lock();
        if (auto delegate = self ? self->delegate() : nullptr; delegate && self->delegateResponds(Callback::LoadProgress))
            delegate->restClient_loadProgress_forFile(*self, running.downloadProgress(), infoString(running, "destinationPath"));
    };
    start(std::move(request), std::move(info), Kept::Loads, path, finished, failed, progress);
    // start stored the request under path. Only entries without a destination get this one, so an
    // earlier load of the same path keeps writing to its own file.
    auto [first, last] = m_loadRequests.equal_range(path);
    for (auto it = first; it != last; ++it) {
        if (!it->second->resultFilename())
            it->second->setResultFilename(destPath);
    }
}

void CSRestClient::cancelFileLoad(const std::string& path)
{
    auto [first, last] = m_loadRequests.equal_range(path);
    for (auto it = first; it != last; ++it)
        it->second->cancel();
    // erase removes every request for the path at once. cancel cleared their completions, so
    // forget never runs for them.
    m_loadRequests.erase(path);
}

void CSRestClient::loadThumbnail_ofSize_intoPath(
    const std::string& path, const std::optional<std::string>& size, const std::string& destPath)
{
    std::string upper = text::toUpper(path);
    // PNG and GIF files get PNG thumbnails and all others JPEG. A path of four characters or
    // fewer, such as ".png", also gets JPEG.
    bool png = path.size() > 4 && (text::hasSuffix(upper, ".PNG") || text::hasSuffix(upper, ".GIF"));
    std::map<std::string, std::string> params { { "format", png ? "PNG" : "JPEG" } };
    if (size)
        params["size"] = *size;
    // The key joins path and size, for example "/a.jpg##small", or "/a.jpg##(null)" with no size.
    // This lets each size of one file load and cancel separately.
    std::string key = format("%@##%@", path, size.value_or("(null)"));
    Dictionary info { { "root", m_root }, { "path", path }, { "destinationPath", destPath } };
    if (size)
        info.insert_or_assign("size", *size);
    auto failed = [](CSRestClient& client, const Error& error) {
        if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadThumbnailFailed))
            delegate->restClient_loadThumbnailFailedWithError(client, error);
    };
    start(
        requestWithHost_path_parameters(contentHost(), format("/thumbnails/%@%@", m_root, path), params), std::move(info), Kept::ImageLoads,
        key,
        [failed](CSRestClient& client, CSRequest& done) {
            if (done.error()) {
                client.checkForAuthenticationFailure(done);
                failed(client, *done.error());
                return;
            }
            if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadedThumbnail))
                delegate->restClient_loadedThumbnail(client, infoString(done, "destinationPath"));
        },
        failed);
    auto [first, last] = m_imageLoadRequests.equal_range(key);
    for (auto it = first; it != last; ++it) {
        // Only entries without a destination take destPath, the same rule loadFile_atRev_intoPath
        // uses.
        if (!it->second->resultFilename())
            it->second->setResultFilename(destPath);
    }
}

void CSRestClient::cancelThumbnailLoad_size(const std::string& path, const std::optional<std::string>& size)
{
    // Must be built exactly as in loadThumbnail_ofSize_intoPath, or no entry matches.
    std::string key = format("%@##%@", path, size.value_or("(null)"));
    auto [first, last] = m_imageLoadRequests.equal_range(key);
    for (auto it = first; it != last; ++it)
        it->second->cancel();
    m_imageLoadRequests.erase(key);
}

namespace {

// The failure half of the calls that report an error with one callback.
template<typename Call>
auto failureTo(Callback callback, Call call)
{
    return [callback, call](CSRestClient& client, const Error& error) {
        // Does nothing when the delegate is gone or does not implement the callback.
        if (auto delegate = client.delegate(); delegate && delegate->respondsTo(callback))
            call(*delegate, client, error);
    };
}

}

CSRestClient::Finished CSRestClient::successTo(Callback callback, Failed failed, Tell tell)
{
    return [callback, failed = std::move(failed), tell = std::move(tell)](CSRestClient& client, CSRequest& done) {
        // Any error, whether from the connection, the HTTP status or an earlier parse check, is
        // checked for 401 and goes to failed. Success also needs the delegate to implement the
        // callback.
        if (done.error()) {
            client.checkForAuthenticationFailure(done);
            failed(client, *done.error());
        } else if (auto delegate = client.delegate(); delegate && delegate->respondsTo(callback)) {
            tell(*delegate, client, done);
        }
    };
}

CSRestClient::Finished CSRestClient::objectTo(Callback callback, Failed failed, TellObject tell)
{
    return [callback, failed = std::move(failed), tell = std::move(tell)](CSRestClient& client, CSRequest& done) {
        std::optional<Value> json;
        // Turns a body that is not a JSON dictionary into an error first, so successTo takes the
        // failure branch and tell only ever sees a dictionary.
        if (!done.error()) {
            json = done.resultJSON();
            if (!json || !json->isDictionary())
                done.setError(Error(kCSErrorDomain, CSErrorInvalidResponse, done.userInfo()));
        }
        successTo(callback, failed,
            [&](CSRestClientDelegate& delegate, CSRestClient& answered, CSRequest&) { tell(delegate, answered, *json); })(client, done);
    };
}

void CSRestClient::createFolder(const std::string& path)
{
    // root and path are sent as parameters and are also kept as the request's user info.
    std::map<std::string, std::string> params { { "root", m_root }, { "path", path } };
    auto failed
        = failureTo(Callback::CreateFolderFailed, [](auto& d, auto& c, auto& e) { d.restClient_createFolderFailedWithError(c, e); });
    start(requestWithHost_path_parameters_method(apiHost(), "/fileops/create_folder", params, "POST"), userInfoFrom(params), Kept::Requests,
        {},
        objectTo(Callback::CreatedFolder, failed,
            [](CSRestClientDelegate& delegate, CSRestClient& client, const Value& json) {
                delegate.restClient_createdFolder(client, CSMetadata(json.asDictionary()));
            }),
        failed);
}

void CSRestClient::deletePath(const std::string& path)
{
    std::map<std::string, std::string> params { { "root", m_root }, { "path", path } };
    auto failed = failureTo(Callback::DeletePathFailed, [](auto& d, auto& c, auto& e) { d.restClient_deletePathFailedWithError(c, e); });
    // The deleted path handed to the delegate is the caller's own, not one read from the answer.
    start(requestWithHost_path_parameters_method(apiHost(), "/fileops/delete", params, "POST"), userInfoFrom(params), Kept::Requests, {},
        successTo(Callback::DeletedPath, failed,
            [path](CSRestClientDelegate& delegate, CSRestClient& client, CSRequest&) { delegate.restClient_deletedPath(client, path); }),
        failed);
}

void CSRestClient::copyFrom_toPath(const std::string& from, const std::string& to)
{
    std::map<std::string, std::string> params { { "root", m_root }, { "from_path", from }, { "to_path", to } };
    auto failed = failureTo(Callback::CopyPathFailed, [](auto& d, auto& c, auto& e) { d.restClient_copyPathFailedWithError(c, e); });
    start(requestWithHost_path_parameters_method(apiHost(), "/fileops/copy", params, "POST"), userInfoFrom(params), Kept::Requests, {},
        successTo(Callback::CopiedPath, failed,
            [from, to](CSRestClientDelegate& delegate, CSRestClient& client, CSRequest&) {
                delegate.restClient_copiedPath_toPath(client, from, to);
            }),
        failed);
}

void CSRestClient::moveFrom_toPath(const std::string& from, const std::string& to)
{
    std::map<std::string, std::string> params { { "root", m_root }, { "from_path", from }, { "to_path", to } };
    auto failed = failureTo(Callback::MovePathFailed, [](auto& d, auto& c, auto& e) { d.restClient_movePathFailedWithError(c, e); });
    start(requestWithHost_path_parameters_method(apiHost(), "/fileops/move", params, "POST"), userInfoFrom(params), Kept::Requests, {},
        successTo(Callback::MovedPath, failed,
            [from, to](CSRestClientDelegate& delegate, CSRestClient& client, CSRequest&) {
                delegate.restClient_movedPath_toPath(client, from, to);
            }),
        failed);
}

void CSRestClient::restoreFile_toRev(const std::string& path, const std::string& rev)
{
    auto failed = failureTo(Callback::RestoreFileFailed, [](auto& d, auto& c, auto& e) { d.restClient_restoreFileFailedWithError(c, e); });
    start(
        requestWithHost_path_parameters(apiHost(), format("/restore/%@%@", m_root, path), { { "rev", rev } }),
        Dictionary { { "path", path }, { "rev", rev } }, Kept::RequestsForever, {},
        [failed](CSRestClient& client, CSRequest& done) {
            // Any error, including an answer that is not a JSON dictionary, goes to failed with
            // the request's error.
            auto json = done.parseResponseAsType(CSRequest::Expected::Dictionary);
            if (!json)
                failed(client, *done.error());
            else if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::RestoredFile))
                delegate->restClient_restoredFile(client, CSMetadata(json->asDictionary()));
        },
        failed);
}

void CSRestClient::loadRevisionsForFile_limit(const std::string& path, long limit)
{
    auto failed
        = failureTo(Callback::LoadRevisionsFailed, [](auto& d, auto& c, auto& e) { d.restClient_loadRevisionsFailedWithError(c, e); });
    start(
        requestWithHost_path_parameters(apiHost(), format("/revisions/%@%@", m_root, path), { { "rev_limit", std::to_string(limit) } }),
        Dictionary { { "path", path }, { "limit", Value(limit) } }, Kept::RequestsForever, {},
        [failed, path](CSRestClient& client, CSRequest& done) {
            auto json = done.parseResponseAsType(CSRequest::Expected::Array);
            if (!json)
                failed(client, *done.error());
            else if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadedRevisions))
                delegate->restClient_loadedRevisions_forFile(client, metadataList(json->asArray()), path);
        },
        failed);
}

void CSRestClient::loadAccountInfo()
{
    auto failed
        = failureTo(Callback::LoadAccountInfoFailed, [](auto& d, auto& c, auto& e) { d.restClient_loadAccountInfoFailedWithError(c, e); });
    start(requestWithHost_path_parameters(apiHost(), "/account/info", {}), Dictionary { { "root", m_root } }, Kept::Requests, {},
        objectTo(Callback::LoadedAccountInfo, failed,
            [](CSRestClientDelegate& delegate, CSRestClient& client, const Value& json) {
                delegate.restClient_loadedAccountInfo(client, CSAccountInfo(json.asDictionary()));
            }),
        failed);
}

void CSRestClient::searchPath_forKeyword(const std::string& path, const std::string& keyword)
{
    auto failed = failureTo(Callback::SearchFailed, [](auto& d, auto& c, auto& e) { d.restClient_searchFailedWithError(c, e); });
    start(
        requestWithHost_path_parameters(apiHost(), format("/search/%@%@", m_root, path), { { "query", keyword } }),
        Dictionary { { "path", path }, { "keyword", keyword } }, Kept::Requests, {},
        [failed, path, keyword](CSRestClient& client, CSRequest& done) {
            if (done.error()) {
                client.checkForAuthenticationFailure(done);
                failed(client, *done.error());
                return;
            }
            std::optional<std::vector<CSMetadata>> results;
            // A body that is not a JSON array is still reported as success, with no results rather
            // than an empty list.
            if (auto json = done.resultJSON(); json && json->isArray())
                results = metadataList(json->asArray());
            if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadedSearchResults))
                delegate->restClient_loadedSearchResults_forPath_keyword(client, results, path, keyword);
        },
        failed);
}

void CSRestClient::loadSharableLinkForFile(const std::string& path)
{
    auto failed = failureTo(
        Callback::LoadSharableLinkFailed, [](auto& d, auto& c, auto& e) { d.restClient_loadSharableLinkFailedWithError(c, e); });
    start(requestWithHost_path_parameters(apiHost(), format("/shares/%@%@", m_root, path), {}), Dictionary { { "path", path } },
        Kept::Requests, {},
        objectTo(Callback::LoadedSharableLink, failed,
            [path](CSRestClientDelegate& delegate, CSRestClient& client, const Value& json) {
                // The link is the "url" entry of the answer, paired with the caller's path.
                delegate.restClient_loadedSharableLink_forFile(client, json["url"].toString(), path);
            }),
        failed);
}

void CSRestClient::loadStreamableURLForFile(const std::string& path)
{
    auto failed = failureTo(
        Callback::LoadStreamableURLFailed, [](auto& d, auto& c, auto& e) { d.restClient_loadStreamableURLFailedWithError(c, e); });
    start(
        requestWithHost_path_parameters(apiHost(), format("/media/%@%@", m_root, path), {}), Dictionary { { "path", path } },
        Kept::Requests, {},
        [failed, path](CSRestClient& client, CSRequest& done) {
            auto json = done.parseResponseAsType(CSRequest::Expected::Dictionary);
            if (!json) {
                client.checkForAuthenticationFailure(done);
                failed(client, *done.error());
            } else if (auto delegate = client.delegate(); delegate && client.delegateResponds(Callback::LoadedStreamableURL)) {
                // The streamable URL comes from the answer's "url" entry.
                delegate->restClient_loadedStreamableURL_forFile(client, (*json)["url"].toString(), path);
            }
        },
        failed);
}

void CSRestClient::uploadFile_toPath_withParentRev_fromPath(
    const std::string& filename, const std::string& path, const std::optional<std::string>& parentRev, const std::string& sourcePath)
{
    // Sends overwrite=false, plus parent_rev when one is given. uploadFile_toPath_fromPath sends
    // no extra parameters.
    std::map<std::string, std::string> params { { "overwrite", "false" } };
    if (parentRev)
        params["parent_rev"] = *parentRev;
    uploadWithParameters(filename, path, params, sourcePath);
}

void CSRestClient::uploadFile_toPath_fromPath(const std::string& filename, const std::string& path, const std::string& sourcePath)
{
    // Passes no parameter list rather than an empty one, so only the OAuth parameters are signed.
    uploadWithParameters(filename, path, std::nullopt, sourcePath);
}

void CSRestClient::uploadWithParameters(const std::string& filename, const std::string& path,
    const std::optional<std::map<std::string, std::string>>& parameters, const std::string& sourcePath)
{
    // The upload is keyed and reported by its destination path, which is the folder joined with
    // the filename.
    std::string destPath = path::appendingPathComponent(path, filename);
    Dictionary info { { "sourcePath", sourcePath }, { "destinationPath", destPath } };
    auto failed = failureTo(Callback::UploadFileFailed, [](auto& d, auto& c, auto& e) { d.restClient_uploadFileFailedWithError(c, e); });

    // Fails synchronously with the given code. The message is added as the localized description
    // to a copy of the user info.
    auto failNow = [&](long code, const char* message) {
        CloudStoreSdkLogWarning("CloudStoreSDK: %@ (%@)", message, sourcePath);
        Dictionary userInfo = info;
        userInfo.insert_or_assign(kLocalizedDescriptionKey, message);
        failed(*this, Error(kCSErrorDomain, code, std::move(userInfo)));
    };
    if (!FileManager::fileExists(sourcePath))
        return failNow(CSErrorFileNotFound, "File does not exist");
    if (FileManager::isDirectory(sourcePath))
        return failNow(CSErrorIllegalFileType, "Unable to upload folders");
    auto size = FileManager::fileSize(sourcePath);
    auto body = net::BodyStream::fromFile(sourcePath);
    // The size is read before the request so Content-Length can be set. A file that cannot be
    // opened fails like a missing one.
    if (!size || !body)
        return failNow(CSErrorFileNotFound, "File could not be read");

    Result<URLRequest> built = [&]() -> Result<URLRequest> {
        auto store = credentialStore();
        if (!store)
            return notLinkedError();
        auto url
            = URL::parse(format("%@://%@/%@/files_put/%@%@", "https", contentHost(), kCSProtocolVersion, m_root, escapePath(destPath)));
        if (!url)
            return Error(
                kCSErrorDomain, CSErrorGenericError, { { kLocalizedDescriptionKey, "The cloud store's host is not configured." } });
        auto list = store->oauthParameters();
        if (parameters) {
            auto given = GOURLRequestParameter::parametersFromDictionary(*parameters);
            list.insert(list.end(), given.begin(), given.end());
        }
        // The list is sorted once and then used both for the signed text and as the query, so the
        // two match.
        std::stable_sort(list.begin(), list.end());
        // The signature goes into the query of a POST whose body is the file; the
        // signing layer's https rule for PLAINTEXT applies through the same request.
        GOAuthURLRequest oauth(*url, list);
        oauth.setHTTPMethod("POST");
        std::string method = store->signatureMethod().value_or(std::string());
        if (method == "PLAINTEXT" && url->scheme() != "https")
            return Error(kGOAuthErrorDomain, 3, { { kLocalizedDescriptionKey, "A PLAINTEXT signature is only sent over https." } });
        std::string text = GOURLRequestParameter::parameterStringForParameters(list);
        auto signature
            = TRY(GOAuthSignatureParameter::initWithText_andSecret_forRequest_usingMethod(text, store->signingKey(), oauth, method));
        // The query is the sorted parameter text with the signature appended last:
        // ?<params>&<signature>.
        auto signedURL = URL::parse(format("%@?%@", url->absoluteString(), text + format("&%@", signature.URLEncodedParameterString())));
        if (!signedURL)
            return Error(kCSErrorDomain, CSErrorGenericError, { { kLocalizedDescriptionKey, "The upload's URL could not be formed." } });
        URLRequest request(*signedURL);
        request.setHTTPMethod("POST");
        // Content-Length is the file's size as read above, while the body streams from the file
        // itself.
        request.setValueForHTTPHeaderField(format("%qu", static_cast<unsigned long long>(*size)), "Content-Length");
        request.setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
        request.setHTTPBodyStream(std::shared_ptr<net::BodyStream>(std::move(body.value())));
        return request;
    }();

    auto progress = [weak = weak_from_this()](CSRequest& running) {
        auto self = weak.lock();
        if (auto delegate = self ? self->delegate() : nullptr; delegate && self->delegateResponds(Callback::UploadProgress))
            delegate->restClient_uploadProgress_forFile_from(
                *self, running.uploadProgress(), infoString(running, "destinationPath"), infoString(running, "sourcePath"));
    };
    start(
        std::move(built), std::move(info), Kept::Uploads, destPath,
        [failed](CSRestClient& client, CSRequest& done) {
            // A 200 whose body is not a JSON dictionary counts as a failed upload.
            auto json = done.parseResponseAsType(CSRequest::Expected::Dictionary);
            auto delegate = client.delegate();
            std::string dest = infoString(done, "destinationPath");
            std::string source = infoString(done, "sourcePath");
            if (json) {
                // When the delegate implements both callbacks, the one with metadata is called.
                if (delegate && client.delegateResponds(Callback::UploadedFileFromMetadata))
                    delegate->restClient_uploadedFile_from_metadata(client, dest, source, CSMetadata(json->asDictionary()));
                else if (delegate && client.delegateResponds(Callback::UploadedFileFrom))
                    delegate->restClient_uploadedFile_from(client, dest, source);
                return;
            }
            client.checkForAuthenticationFailure(done);
            failed(client, *done.error());
        },
        failed, progress);
}

void CSRestClient::cancelFileUpload(const std::string& destPath)
{
    auto [first, last] = m_uploadRequests.equal_range(destPath);
    for (auto it = first; it != last; ++it)
        it->second->cancel();
    // erase removes every upload to this destination. Their completions were cleared by cancel, so
    // forget never runs for them.
    m_uploadRequests.erase(destPath);
}
