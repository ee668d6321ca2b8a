/*
 * Declares the reports a REST client can deliver to one delegate. For every operation (metadata,
 * file, thumbnail, folder creation, delete, copy, move, restore, revisions, account info, search,
 * sharable link, streamable URL, upload) there is a success callback and a failure callback
 * carrying a platform::Error. Loads and uploads also have progress callbacks. Every method takes
 * the sending client first, so one delegate object can serve several clients and tell them apart.
 */
#pragma once

// CSRestClientDelegate: what a REST client reports. Every callback is optional: the
// client asks respondsTo() first and sends only what the delegate implements, since some
// outcomes depend on that (a finished upload goes to the callback with metadata when the
// delegate has it, else to the one without).

#include "cloudstore/CSAccountInfo.h"
#include "cloudstore/CSMetadata.h"

#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <vector>

// A forward declaration is enough because every callback takes the client by reference only.
class CSRestClient;

class CSRestClientDelegate {
public:
    // One enumerator per virtual callback below, listed in the same order, so that respondsTo can
    // be answered method by method.
    enum class Callback {
        LoadedMetadata,
        MetadataUnchangedAtPath,
        LoadMetadataFailed,
        LoadedFile,
        LoadedFileContentType,
        LoadedFileContentTypeETag,
        LoadProgress,
        LoadFileFailed,
        LoadedThumbnail,
        LoadThumbnailFailed,
        CreatedFolder,
        CreateFolderFailed,
        DeletedPath,
        DeletePathFailed,
        CopiedPath,
        CopyPathFailed,
        MovedPath,
        MovePathFailed,
        RestoredFile,
        RestoreFileFailed,
        LoadedRevisions,
        LoadRevisionsFailed,
        LoadedAccountInfo,
        LoadAccountInfoFailed,
        LoadedSearchResults,
        SearchFailed,
        LoadedSharableLink,
        LoadSharableLinkFailed,
        LoadedStreamableURL,
        LoadStreamableURLFailed,
        UploadedFileFromMetadata,
        UploadedFileFrom,
        UploadProgress,
        UploadFileFailed,
    };

    // Virtual so that a delegate destroyed through a base pointer still runs its own destructor.
    virtual ~CSRestClientDelegate() = default;
    // Pure, so every delegate must state what it handles. Answering true for an enumerator whose
    // method it does not override makes the client call the empty default body, and that outcome
    // is silently dropped.
    virtual bool respondsTo(Callback callback) const = 0;

    // Only those respondsTo() admits are called; the bodies here are never reached otherwise.
    virtual void restClient_loadedMetadata(CSRestClient&, const CSMetadata&) { }
    virtual void restClient_metadataUnchangedAtPath(CSRestClient&, const std::string&) { }
    virtual void restClient_loadMetadataFailedWithError(CSRestClient&, const platform::Error&) { }
    // The cast only silences an unused-parameter warning; it is the one default body whose
    // parameter is named.
    virtual void restClient_loadedFile(CSRestClient&, const std::string& destPath) { (void)destPath; }
    // The three loaded-file forms carry one, two or three strings, and each has its own
    // enumerator. A delegate can therefore choose which of them it answers for.
    virtual void restClient_loadedFile_contentType(CSRestClient&, const std::string&, const std::string&) { }
    virtual void restClient_loadedFile_contentType_eTag(CSRestClient&, const std::string&, const std::string&, const std::string&) { }
    virtual void restClient_loadProgress_forFile(CSRestClient&, float, const std::string&) { }
    virtual void restClient_loadFileFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_loadedThumbnail(CSRestClient&, const std::string&) { }
    virtual void restClient_loadThumbnailFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_createdFolder(CSRestClient&, const CSMetadata&) { }
    virtual void restClient_createFolderFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_deletedPath(CSRestClient&, const std::string&) { }
    virtual void restClient_deletePathFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_copiedPath_toPath(CSRestClient&, const std::string&, const std::string&) { }
    virtual void restClient_copyPathFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_movedPath_toPath(CSRestClient&, const std::string&, const std::string&) { }
    virtual void restClient_movePathFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_restoredFile(CSRestClient&, const CSMetadata&) { }
    virtual void restClient_restoreFileFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_loadedRevisions_forFile(CSRestClient&, const std::vector<CSMetadata>&, const std::string&) { }
    virtual void restClient_loadRevisionsFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_loadedAccountInfo(CSRestClient&, const CSAccountInfo&) { }
    virtual void restClient_loadAccountInfoFailedWithError(CSRestClient&, const platform::Error&) { }
    // Nothing when the answer was not an array.
    virtual void restClient_loadedSearchResults_forPath_keyword(
        CSRestClient&, const std::optional<std::vector<CSMetadata>>&, const std::string&, const std::string&)
    {
    }
    virtual void restClient_searchFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_loadedSharableLink_forFile(CSRestClient&, const std::string&, const std::string&) { }
    virtual void restClient_loadSharableLinkFailedWithError(CSRestClient&, const platform::Error&) { }
    virtual void restClient_loadedStreamableURL_forFile(CSRestClient&, const std::string&, const std::string&) { }
    virtual void restClient_loadStreamableURLFailedWithError(CSRestClient&, const platform::Error&) { }
    // This callback and the next are alternatives for one finished upload, chosen through
    // respondsTo as the opening comment describes. Overriding both does not mean both are sent.
    virtual void restClient_uploadedFile_from_metadata(CSRestClient&, const std::string&, const std::string&, const CSMetadata&) { }
    virtual void restClient_uploadedFile_from(CSRestClient&, const std::string&, const std::string&) { }
    virtual void restClient_uploadProgress_forFile_from(CSRestClient&, float, const std::string&, const std::string&) { }
    virtual void restClient_uploadFileFailedWithError(CSRestClient&, const platform::Error&) { }
};
