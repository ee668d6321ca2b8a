#pragma once

// The main screen's cloud store commands: saving the open document to the store (linking
// an account first when none is linked), the upload itself, and unlinking. The upload
// sends the plain-text copy "<title>.txt" that saving the document writes into the
// documents folder, to the root of the application's area, never replacing a remote
// file. Progress and success show in the shared activity display, failure in an alert.
//
// It owns the REST client it uploads with and is that client's delegate; what it needs of
// the rest of the screen the controller hands it at construction. Main thread only.

#include "cloudstore/CSRestClientDelegate.h"

#include <functional>
#include <memory>
#include <string>

class CSRestClient;

class CloudStoreCommands final : public CSRestClientDelegate, public std::enable_shared_from_this<CloudStoreCommands> {
public:
    struct Screen {
        // Saves the open document at once, so that its text file is current.
        std::function<void()> saveDocumentNow;
        std::function<std::string()> documentTitle;
        // A pop-up notification under the general title.
        std::function<void(const std::string& text, double seconds)> notify;
    };

    explicit CloudStoreCommands(Screen screen);

    void toCloudStore();
    void uploadCurrentDocToCloudStore();
    void unlinkCloudStore();
    // Made at the first upload and kept; a client signs for one account, so after another
    // account is linked a new one is made.
    std::shared_ptr<CSRestClient> restClient();

    bool respondsTo(Callback callback) const override;
    void restClient_uploadedFile_from_metadata(
        CSRestClient& client, const std::string& destPath, const std::string& srcPath, const CSMetadata& metadata) override;
    void restClient_uploadFileFailedWithError(CSRestClient& client, const platform::Error& error) override;

private:
    Screen m_screen;
    std::shared_ptr<CSRestClient> m_restClient;
};
