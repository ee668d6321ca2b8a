// The cloud store commands of the main screen: saving the open document to the store
// (linking an account first when none is linked) and unlinking. The upload sends the
// plain-text copy "<title>.txt" that saving the document writes into the documents
// folder, to the root of the application's area, never replacing a remote file.
// Progress and success show in the shared activity display, failure in an alert.

#include "mainscreen/LumorandeViewController.h"

#include "cloudstore/CSRestClient.h"
#include "cloudstore/CSSession.h"
#include "sharing/SHRActivityIndicator.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"

using namespace platform;

namespace {

constexpr const char* kSavingText = "Saving to CloudStore";
constexpr const char* kRemoteFolder = "/";

// The controller's part in the REST client's delegate role: the two upload outcomes.
class CloudStoreUploadDelegate final : public CSRestClientDelegate {
public:
    explicit CloudStoreUploadDelegate(std::weak_ptr<LumorandeViewController> controller) : m_controller(std::move(controller)) { }

    bool respondsTo(Callback callback) const override
    {
        return callback == Callback::UploadedFileFromMetadata || callback == Callback::UploadFileFailed;
    }

    void restClient_uploadedFile_from_metadata(
        CSRestClient& client, const std::string& destPath, const std::string& srcPath, const CSMetadata& metadata) override
    {
        if (auto controller = m_controller.lock())
            controller->restClient_uploadedFile_from_metadata(client, destPath, srcPath, metadata);
    }

    void restClient_uploadFileFailedWithError(CSRestClient& client, const Error& error) override
    {
        if (auto controller = m_controller.lock())
            controller->restClient_uploadFileFailedWithError(client, error);
    }

private:
    std::weak_ptr<LumorandeViewController> m_controller;
};

std::string localized(const std::string& text)
{
    return Bundle::main().localizedString(text);
}

}

void LumorandeViewController::toCloudStore()
{
    RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
    saveScribel();

    auto session = CSSession::sharedSession();
    if (!session)
        return;
    if (session->isLinked()) {
        SHRActivityIndicator::currentIndicator().displayActivity(kSavingText);
        uploadCurrentDocToCloudStore();
        return;
    }
    // The browser takes the user to the service; the upload follows its return.
    if (auto failure = session->link())
        AlertView::create(localized("Error"), *failure, {}, localized("Close"))->show();
}

std::shared_ptr<CSRestClient> LumorandeViewController::restClient()
{
    // A client works for one account: after another account is linked, a new one.
    auto session = CSSession::sharedSession();
    auto ids = session ? session->userIds() : std::vector<std::string>();
    std::optional<std::string> currentUser = ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
    if (cloudStore.restClient && cloudStore.restClient->userId() != currentUser)
        cloudStore.restClient.reset();
    if (!cloudStore.restClient) {
        cloudStore.restClient = CSRestClient::initWithSession(session);
        if (!cloudStore.restClient)
            return nullptr;
        cloudStore.restClientDelegate = std::make_shared<CloudStoreUploadDelegate>(sharedAs<LumorandeViewController>());
        cloudStore.restClient->setDelegate(cloudStore.restClientDelegate);
    }
    return cloudStore.restClient;
}

void LumorandeViewController::uploadCurrentDocToCloudStore()
{
    std::string title = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
    std::string filename = format("%@.txt", title);
    // The title names a file in the documents folder: the guard keeps it there. A title
    // that would leave the folder names no file, which the upload reports as missing.
    auto local = Folders::guardedPath(Folders::documents(), filename);
    std::string localPath = local.ok() ? local.value() : std::string();

    auto client = restClient();
    if (!client) {
        SHRActivityIndicator::currentIndicator().hide();
        return;
    }
    client->uploadFile_toPath_withParentRev_fromPath(filename, kRemoteFolder, std::nullopt, localPath);
}

void LumorandeViewController::restClient_uploadedFile_from_metadata(
    CSRestClient&, const std::string&, const std::string&, const CSMetadata&)
{
    // The check mark and "Saved!", then the box hides itself.
    SHRActivityIndicator::currentIndicator().displayCompleted(localized("Saved!"));
}

void LumorandeViewController::restClient_uploadFileFailedWithError(CSRestClient&, const Error&)
{
    SHRActivityIndicator::currentIndicator().hide();
    auto alert = AlertView::create(localized("Error"), "There was an error while uploading to CloudStore!", {}, localized("Close"));
    alert->show();
}

void LumorandeViewController::unlinkCloudStore()
{
    auto session = CSSession::sharedSession();
    bool wasLinked = session && session->isLinked();
    if (wasLinked)
        session->unlinkAll();
    popupToastNotification_desc_displaytime(kTellAlertTitle, wasLinked ? "CloudStore Unlinked!" : "Already Unlinked!", 5.0);
}
