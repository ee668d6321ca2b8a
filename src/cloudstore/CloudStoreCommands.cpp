/*
 * Carries out the main screen's cloud store commands. toCloudStore saves the document first; with
 * a linked shared session it shows progress and uploads, and otherwise it starts linking and asks
 * for the upload to follow the link. The upload builds "<title>.txt" inside the documents folder.
 * It takes the cached REST client, which is remade when the session's first user changes, and
 * sends the file to the root with no parent revision. The client answers through the two delegate
 * callbacks: success shows the completed indicator, and failure hides the indicator and raises an
 * alert. unlinkCloudStore unlinks every account and reports which case applied.
 */
#include "cloudstore/CloudStoreCommands.h"

#include "cloudstore/CSRestClient.h"
#include "cloudstore/CSSession.h"
#include "sharing/SHRActivityIndicator.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/ui/AlertView.h"

using namespace platform;

namespace {

constexpr const char* kSavingText = "Saving to CloudStore";
constexpr const char* kRemoteFolder = "/";
// Seconds the unlink notice stays on screen, passed straight to Screen::notify.
constexpr double kUnlinkNoticeTime = 5.0;

std::string localizedCloudText(const std::string& text)
{
    return Bundle::main().localizedString(text);
}

}

CloudStoreCommands::CloudStoreCommands(Screen screen) : m_screen(std::move(screen))
{
}

void CloudStoreCommands::toCloudStore()
{
    // Saving comes first so the text file the upload reads is current; it runs even when there is
    // no session at all.
    m_screen.saveDocumentNow();

    auto session = CSSession::sharedSession();
    // With no shared session the command ends silently: no indicator, no link attempt.
    if (!session)
        return;
    if (session->isLinked()) {
        SHRActivityIndicator::currentIndicator().displayActivity(kSavingText);
        uploadCurrentDocToCloudStore();
        return;
    }
    // The browser takes the user to the service; the upload follows its return.
    if (auto failure = session->link(CSSession::AfterLink::UploadDocument))
        AlertView::create(localizedCloudText("Error"), *failure, {}, localizedCloudText("Close"))->show();
}

std::shared_ptr<CSRestClient> CloudStoreCommands::restClient()
{
    auto session = CSSession::sharedSession();
    auto ids = session ? session->userIds() : std::vector<std::string>();
    // The session's first user id is taken as the current user; no session or an empty list gives
    // nullopt, while ids {"a","b"} give "a".
    std::optional<std::string> currentUser = ids.empty() ? std::nullopt : std::optional<std::string>(ids.front());
    // A kept client whose user differs from the current one is dropped, so the branch below builds
    // one for the current session.
    if (m_restClient && m_restClient->userId() != currentUser)
        m_restClient.reset();
    if (!m_restClient) {
        m_restClient = CSRestClient::initWithSession(session);
        if (!m_restClient)
            return nullptr;
        // The delegate is held weakly, so the client does not keep these commands alive;
        // weak_from_this is empty unless this object is owned by a shared_ptr.
        m_restClient->setDelegate(weak_from_this());
    }
    return m_restClient;
}

void CloudStoreCommands::uploadCurrentDocToCloudStore()
{
    std::string filename = format("%@.txt", m_screen.documentTitle());
    // The title names a file in the documents folder: the guard keeps it there. A title
    // that would leave the folder names no file, which the upload reports as missing.
    auto local = Folders::guardedPath(Folders::documents(), filename);
    // A path the guard refuses becomes an empty string and is still handed to the upload.
    std::string localPath = local.ok() ? local.value() : std::string();

    auto client = restClient();
    // No client means no delegate callback will ever hide the indicator toCloudStore showed, so it
    // is hidden here.
    if (!client) {
        SHRActivityIndicator::currentIndicator().hide();
        return;
    }
    client->uploadFile_toPath_withParentRev_fromPath(filename, kRemoteFolder, std::nullopt, localPath);
}

void CloudStoreCommands::unlinkCloudStore()
{
    auto session = CSSession::sharedSession();
    // Whether an account was linked before the call decides which notice is shown.
    bool wasLinked = session && session->isLinked();
    if (wasLinked)
        session->unlinkAll();
    m_screen.notify(wasLinked ? "CloudStore Unlinked!" : "Already Unlinked!", kUnlinkNoticeTime);
}

bool CloudStoreCommands::respondsTo(Callback callback) const
{
    // Only these two callbacks are claimed; the client is told every other one is unhandled.
    return callback == Callback::UploadedFileFromMetadata || callback == Callback::UploadFileFailed;
}

void CloudStoreCommands::restClient_uploadedFile_from_metadata(CSRestClient&, const std::string&, const std::string&, const CSMetadata&)
{
    // The check mark and "Saved!", then the box hides itself.
    SHRActivityIndicator::currentIndicator().displayCompleted(localizedCloudText("Saved!"));
}

void CloudStoreCommands::restClient_uploadFileFailedWithError(CSRestClient&, const Error&)
{
    SHRActivityIndicator::currentIndicator().hide();
    AlertView::create(localizedCloudText("Error"), "There was an error while uploading to CloudStore!", {}, localizedCloudText("Close"))
        ->show();
}
