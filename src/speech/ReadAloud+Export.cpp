// Read-aloud's MP3 export: the document takes the read-aloud road as one part, and the
// sound the platform makes of it is downloaded to a temporary file. A worker thread then
// checks that the download is MP3 and writes it over the titled file in the documents
// folder (a temporary file renamed); the outcome comes back to the main thread, which
// tells it or mails the sound the worker read. The export bar stands in for the browser
// buttons meanwhile.

#include "speech/ReadAloud.h"

#include "speech/LocalSpeechService.h"
#include "speech/MP3Frames.h"
#include "speech/ReadAloudText.h"
#include "speech/TTSSession.h"

#include "http/NetHTTPRequest.h"
#include "httpui/NetProgressViewDelegate.h"

#include "platform/foundation/Assertions.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UUID.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

using platform::format;

namespace {

// Copies a downloaded export over the titled file, when it is a sound: an empty answer
// or anything else that is not MP3 leaves the old file as it was. The download is
// removed either way. Runs on a worker thread: it touches files only.
std::shared_ptr<const platform::Data> keepExportedSound(const std::string& downloaded, const std::string& destination)
{
    auto bytes = platform::FileManager::readData(downloaded);
    (void)platform::FileManager::removeItem(downloaded);
    if (!bytes.ok()
        || !holdsMP3Frames(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.value().data()), bytes.value().size()))) {
        platform::log("The speech platform's sound is not MP3; nothing was exported.");
        return nullptr;
    }
    // Written to a temporary file beside it and renamed over it.
    if (auto written = platform::FileManager::writeData(destination, bytes.value()); !written.ok()) {
        platform::log(format("Unable to write the exported sound: %@", written.error().localizedDescription()));
        return nullptr;
    }
    return std::make_shared<const platform::Data>(std::move(bytes.value()));
}

}

void ReadAloud::showExportBar(bool shown)
{
    // The export bar takes the place of the browser buttons while an export runs; when
    // it goes the creeping progress stops too.
    if (!shown && m_generatingProgressTimer)
        m_generatingProgressTimer->stop();
    m_roles.buttons.showBrowserToolbar(!shown);
    if (m_views.downloadingToolbar)
        m_views.downloadingToolbar->setHidden(!shown);
}

void ReadAloud::exportMP3file(bool emailAfterwards)
{
    // One export at a time: the one under way goes on, and its bar can stop it.
    if (m_state.exporting()) {
        tellUser(kSecondExportNotice);
        return;
    }
    if (m_views.stopDownloadingMP3)
        m_views.stopDownloadingMP3->setHidden(true);
    auto textView = m_roles.document.documentTextView();
    const std::string documentText = textView ? textView->text() : std::string();
    if (documentText.empty()) {
        m_roles.buttons.enableReadAloudButtons();
        tellUser(kNoTextNotice);
        return;
    }
    // The export takes the speech session: a read on it ends here, once.
    if (m_state.speaking() || m_state.paused() || isConvertingText()) {
        stopReadUnderWay();
        finishReadAloud();
        tellUser(kReadStoppedForExportNotice);
    }
    if (m_prj && !m_prj->isAvatarHidden())
        m_prj->hideAvatar(true);
    if (m_views.downloadingProgressIndicator)
        m_views.downloadingProgressIndicator->setProgress(0.0f);
    if (!m_generatingProgressTimer)
        m_generatingProgressTimer = std::make_shared<platform::Timer>();
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    m_generatingProgressTimer->start(0.5, platform::RunLoop::Repeats::Yes, [weak] {
        if (auto self = weak.lock())
            self->increaseDownloadingProgress();
    });
    showExportBar(true);
    m_state.beginExport(emailAfterwards ? ReadAloudState::AfterExport::Mail : ReadAloudState::AfterExport::KeepFile);
    ReadAloudText::Message message = ReadAloudText::message(documentText, m_TTSLang, m_TTSLang, m_voiceName, m_TTSSpeed);
    if (message.wasCut)
        tellUser(kLimitNotice);
    dialogSession_completedWithCode_reply(0, message.text);
}

void ReadAloud::increaseDownloadingProgress()
{
    if (auto& bar = m_views.downloadingProgressIndicator)
        bar->setProgress(bar->progress() + 0.005f);
}

void ReadAloud::downloadMP3FiletoDocuments(const platform::net::URL& url)
{
    if (m_generatingProgressTimer)
        m_generatingProgressTimer->stop();
    if (m_views.stopDownloadingMP3)
        m_views.stopDownloadingMP3->setHidden(false);
    // The title names the file: a separator in it must not make a path into another
    // folder, and the result is kept inside the documents folder.
    std::string title = m_roles.document.scribelTitleText();
    for (char& c : title) {
        if (c == '/' || c == '\\')
            c = '-';
    }
    auto destination = platform::Folders::guardedPath(platform::Folders::documents(), title + ".mp3");
    if (!destination || title.empty()) {
        m_state.exportEnded();
        showExportBar(false);
        tellUser(kExportCancelledNotice);
        return;
    }
    m_mp3DestinationPath = *destination;
    m_mp3DownloadPath = platform::Folders::temporary() + "/" + platform::makeUUIDString() + ".mp3";
    auto request = NetHTTPRequest::requestWithURL(url);
    if (auto secret = LocalSpeechService::secretFieldFor(url))
        request->addRequestHeader_value(secret->first, secret->second);
    request->setDelegate(std::weak_ptr<NetHTTPRequestDelegate>(shared_from_this()));
    request->setShowAccurateProgress(true);
    if (m_views.downloadingProgressIndicator) {
        m_downloadMP3Progress = std::make_shared<NetProgressViewDelegate>(m_views.downloadingProgressIndicator);
        request->setDownloadProgressDelegate(m_downloadMP3Progress);
    }
    request->setDownloadDestinationPath(m_mp3DownloadPath);
    m_downloadMP3Request = request;
    request->startAsynchronous();
    m_roles.buttons.enableDocumentReadAloudButton();
}

void ReadAloud::reattachDownloadProgress()
{
    if (!m_downloadMP3Request)
        return;
    m_downloadMP3Progress = std::make_shared<NetProgressViewDelegate>(m_views.downloadingProgressIndicator);
    m_downloadMP3Request->setDownloadProgressDelegate(m_downloadMP3Progress);
}

bool ReadAloud::respondsToSelector(std::string_view selector) const
{
    return selector == NetSelector::requestFinished || selector == NetSelector::requestFailed;
}

void ReadAloud::requestFinished(NetHTTPRequest& request)
{
    VERIFY_MAIN_THREAD();
    if (&request != m_downloadMP3Request.get()) {
        // A download cancelled as it ended: what it wrote is no export's.
        if (auto written = request.downloadDestinationPath())
            (void)platform::FileManager::removeItem(*written);
        return;
    }
    m_downloadMP3Request.reset();
    showExportBar(false);
    const int status = request.responseStatusCode();
    if (status < 200 || status > 299) {
        platform::log(format("The speech platform answered the sound with HTTP %d; nothing was exported.", static_cast<long long>(status)));
        (void)platform::FileManager::removeItem(m_mp3DownloadPath);
        exportEnded(false, m_mp3DestinationPath, m_state.mailAfterExport(), nullptr);
        return;
    }
    // Reading, checking and writing the sound are file work: a worker does them, and the
    // outcome comes back here with what this export was for.
    m_state.keepSound();
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    platform::Thread::detach(
        "mp3Export", [weak, downloaded = m_mp3DownloadPath, destination = m_mp3DestinationPath, email = m_state.mailAfterExport()] {
            auto kept = keepExportedSound(downloaded, destination);
            platform::RunLoop::main()->post([weak, kept, destination, email] {
                if (auto self = weak.lock())
                    self->exportEnded(kept != nullptr, destination, email, kept);
            });
        });
}

void ReadAloud::exportEnded(bool kept, const std::string& destination, bool emailAfterwards, std::shared_ptr<const platform::Data> sound)
{
    VERIFY_MAIN_THREAD();
    m_state.exportEnded();
    if (!kept) {
        tellUser(kExportCancelledNotice);
        return;
    }
    if (emailAfterwards) {
        // The worker read the sound it kept: the mail takes those bytes.
        if (prepareMP3Mail()) {
            composeMP3Mail(destination, std::move(sound));
            return;
        }
        // No mail here: the person still learns where the sound went.
        tellUser(format("Audio file exported successfully to %@, but mail cannot be sent on this system.", destination));
        return;
    }
    // Names the file that was written: there is no device folder here to point at.
    tellUser(format("Audio file exported successfully to %@", destination));
}

void ReadAloud::requestFailed(NetHTTPRequest& request)
{
    VERIFY_MAIN_THREAD();
    // A cancelled download's report: its export has ended already.
    if (&request != m_downloadMP3Request.get())
        return;
    m_downloadMP3Request.reset();
    (void)platform::FileManager::removeItem(m_mp3DownloadPath);
    tellUser(kExportCancelledNotice);
    m_state.exportEnded();
    showExportBar(false);
}

void ReadAloud::cancelDownloadingMP3()
{
    showExportBar(false);
    if (auto request = m_downloadMP3Request) {
        // Ended here and now, so that an export asked for right after starts: the request's
        // own report, when it comes, belongs to no export any more.
        m_downloadMP3Request.reset();
        request->cancel();
        m_state.exportEnded();
        tellUser(kExportCancelledNotice);
        return;
    }
    // Still being converted: the conversion stops, so its sound is neither downloaded
    // nor played as a read; the cancel's report ends the export.
    if (m_state.converting() && isConvertingText())
        m_ttsSession->cancelTTS();
    if (m_state.converting()) {
        m_state.exportEnded();
        tellUser(kExportCancelledNotice);
    }
}

bool ReadAloud::prepareMP3Mail()
{
    if (auto textView = m_roles.document.documentTextView()) {
        textView->resignFirstResponder();
        if (!textView->text().empty())
            m_roles.document.saveDocumentNow();
    }
    return platform::MailComposeViewController::canSendMail();
}

void ReadAloud::emailMP3()
{
    if (!prepareMP3Mail()) {
        tellUser(kNoMailNotice);
        return;
    }
    // A long reading makes a large file: it is read off the main thread, and the mail is
    // composed when it is in.
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    platform::Thread::detach("mp3Mail", [weak, path = m_mp3DestinationPath] {
        auto bytes = platform::FileManager::readData(path);
        std::shared_ptr<const platform::Data> sound;
        std::string failure;
        if (bytes.ok())
            sound = std::make_shared<const platform::Data>(std::move(bytes.value()));
        else
            failure = bytes.error().localizedDescription();
        platform::RunLoop::main()->post([weak, path, sound, failure] {
            if (!sound)
                platform::log("Could not attach the exported sound: " + failure);
            if (auto self = weak.lock())
                self->composeMP3Mail(path, sound);
        });
    });
}

void ReadAloud::composeMP3Mail(const std::string& path, std::shared_ptr<const platform::Data> sound)
{
    VERIFY_MAIN_THREAD();
    // The file that the export wrote: the title with its separators made safe.
    const std::string fileName = path.substr(path.find_last_of('/') + 1);
    auto composer = std::make_shared<platform::MailComposeViewController>();
    composer->setSubject(format("Tellora Audio File: %@", m_roles.document.scribelTitleText()));
    composer->setMessageBody(format(" <br/><br/> %@", "Sent from Tellora App"), true);
    if (sound)
        composer->addAttachmentData(*sound, "application/mp3", fileName);
    m_roles.document.presentMailComposer(composer);
}
