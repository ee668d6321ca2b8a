// The halo's feature commands: each key and what it does on the screen. Picture commands
// act once the picture has arrived; the halo holds the fetch, so one still under way when
// the screen goes does nothing.

#include "mainscreen/Halo.h"

#include "analytics/AnalyticsSession.h"
#include "browser/BodyDownload.h"
#include "browser/LookUps.h"
#include "browser/PagePicture.h"
#include "speech/ReadAloud.h"
#include "utilities/HTMLText.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"

using namespace platform;

namespace {

constexpr const char* kHaloCopiedLinkType = "public.utf8-plain-text";
constexpr double kHaloNotificationTime = 5.0;

std::string lookUpSiteURL(const char* key)
{
    auto host = Settings::string(key);
    return host.empty() ? std::string() : "http://" + host;
}

std::string linkMarkup(const HaloCommandContext& context)
{
    return format("<a href='%@'>%@</a>", context.href, context.text);
}

// The same link for a mail's HTML body: its address and text stay text there.
std::string linkMailMarkup(const HaloCommandContext& context)
{
    return format("<a href='%@'>%@</a>", escapeHTMLText(context.href), escapeHTMLText(context.text));
}

}

void Halo::readSelectedWords(HaloCommandContext& context, void (ReadAloud::*read)())
{
    // The text of a hold on a link, or else the selection, is read aloud; the selection is
    // forgotten afterwards.
    if (!context.text.empty())
        m_selectedWebText = context.text;
    if (!m_selectedWebText.empty())
        (m_host->readAloud().*read)();
    m_selectedWebText.clear();
}

void Halo::withHeldPicture(const HaloCommandContext& context, std::function<void(const std::shared_ptr<Image>&)> use)
{
    keepPictureFetch(browser::fetchPagePicture(context.imgSrc, [use = std::move(use)](std::shared_ptr<Image> image) { use(image); }));
}

std::vector<HaloCommand> Halo::featureCommands()
{
    using Context = HaloCommandContext;
    HaloHost& host = *m_host;
    auto onPane = [this](void (HaloHost::*operation)(int)) {
        return [this, operation](Context&) { forCurrentPane([&](int n) { ((*m_host).*operation)(n); }); };
    };
    auto plain = [&host](void (HaloHost::*operation)()) { return [&host, operation](Context&) { (host.*operation)(); }; };
    auto speaking = [&host](void (ReadAloud::*operation)()) { return [&host, operation](Context&) { (host.readAloud().*operation)(); }; };
    auto setSpeed = [&host](Context& context) { host.readAloud().setTTSSpeedFromHaloKey(context.key); };
    auto notify = [&host](const char* text) { host.tell(text, kHaloNotificationTime); };

    return {
        { "talkKey", speaking(&ReadAloud::talkContextMenu) },
        { "favoritesKey", plain(&HaloHost::toggleLauncher) },
        { "goBackKey", onPane(&HaloHost::browserBack) },
        { "goForwardKey", onPane(&HaloHost::browserForward) },
        { "reloadKey", onPane(&HaloHost::reload_webView) },
        { "addNewIconKey", plain(&HaloHost::addNewIcon) },
        { "deleteHistoryKey", plain(&HaloHost::delHistory) },
        { "deleteCookiesKey", plain(&HaloHost::delCookies) },
        { "aboutKey", [this](Context&) { showAboutScreen(); } },
        { "RSSKey", onPane(&HaloHost::readRSS) },
        { "readerKey", [this](Context&) { forCurrentPane([this](int n) { m_host->readerWebsite(n, false); }); } },
        { "emailKey",
            [this](Context& context) {
                if (m_host->isEditingDocument()) {
                    if (!m_selectedWebText.empty())
                        m_host->emailContextMenu();
                    return;
                }
                if (!context.href.empty() && !text::hasPrefix(context.href, "file:")) {
                    m_selectedWebText = linkMarkup(context);
                    m_host->emailSelectionMarkup(linkMailMarkup(context));
                } else if (!m_selectedWebText.empty()) {
                    m_host->emailContextMenu();
                } else {
                    forCurrentPane([this](int n) { m_host->emailWebsite(n); });
                }
            } },
        { "emailKeyL1", onPane(&HaloHost::emailWebsite) },
        { "emailKeyTell", plain(&HaloHost::sendTellAFriendEmail) },
        { "feedbackKey", plain(&HaloHost::sendFeedbackEmail) },
        { "twitterKeyTell", plain(&HaloHost::postTellAFriendTwitter) },
        { "twitterKey",
            [this](Context&) {
                if (!m_selectedWebText.empty())
                    m_host->twitterContextMenu();
                else
                    forCurrentPane([this](int n) { m_host->twitterWebsite(n); });
            } },
        { "twitterKeyL1", onPane(&HaloHost::twitterWebsite) },
        { "facebookKeyTell", plain(&HaloHost::postTellAFriendFacebook) },
        { "facebookKey", onPane(&HaloHost::facebookWebsite) },
        { "facebookKeyL1", onPane(&HaloHost::facebookWebsite) },
        { "shareDocumentTextWithKey", plain(&HaloHost::shareDocumentTextWith) },
        { "undoKey", plain(&HaloHost::undoTextView) },
        { "redoKey", plain(&HaloHost::redoTextView) },
        { "shareSelectedTextWithKey", plain(&HaloHost::shareSelectedTextWith) },
        { "newURLKey", plain(&HaloHost::showNewURLBar) },
        { "findOnPageKey",
            [&host](Context& context) {
                context.skipClosingStep = true;
                host.showFindOnPage();
            } },
        { "googleKeyL1", [&host](Context&) { host.openURLInWindow(host.lookUps().searchEngineSiteURL()); } },
        { "googleKey", plain(&HaloHost::googleContextMenu) },
        { "wikipediaKey", plain(&HaloHost::wikiContextMenu) },
        { "wikipediaKeyL1", [&host](Context&) { host.openURLInWindow(host.lookUps().encyclopediaSiteURL()); } },
        { "dictionaryKeyL1", [&host](Context&) { host.openURLInWindow(host.lookUps().dictionarySiteURL()); } },
        { "dictionaryKey", plain(&HaloHost::dictionaryContextMenu) },
        { "yahooKeyL1", [&host](Context&) { host.openURLInWindow(lookUpSiteURL("lookup.yahoo_host")); } },
        { "yahooKey", plain(&HaloHost::yahooContextMenu) },
        { "bingKeyL1", [&host](Context&) { host.openURLInWindow(lookUpSiteURL("lookup.bing_host")); } },
        { "bingKey", plain(&HaloHost::bingContextMenu) },
        { "savedScribelsKey", plain(&HaloHost::showSavedDocuments) },
        { "toScribelKeyL",
            [&host](Context&) {
                host.scribelContextMenuL();
                host.refreshDocumentCounter();
            } },
        { "toScribelKey",
            [this](Context& context) {
                if (!context.href.empty())
                    m_selectedWebText = linkMarkup(context);
                m_host->scribelContextMenu();
            } },
        { "scribelKey", plain(&HaloHost::createNewScribel) },
        { "sketchKey", plain(&HaloHost::toggleSkecthEditor) },
        { "firstLanguageWordsKey", [this](Context& context) { readSelectedWords(context, &ReadAloud::readFirstLanguageContextMenu); } },
        { "secondLanguageWordsKey", [this](Context& context) { readSelectedWords(context, &ReadAloud::readSecondLanguageContextMenu); } },
        { "firstLanguageKey",
            [this](Context& context) {
                context.skipClosingStep = true;
                m_host->readAloud().setTTSLang("EnglishUs");
                forCurrentPane([this](int n) { m_host->readerWebsite(n, true); });
            } },
        { "secondLanguageKey",
            [this](Context& context) {
                if (m_host->isCurrentPaneInReaderOrFeed()) {
                    context.skipClosingStep = true;
                    m_host->readAloud().setTTSLang("EnglishGb");
                    forCurrentPane([this](int n) { m_host->readerWebsite(n, true); });
                    return;
                }
                readSelectedWords(context, &ReadAloud::readSecondLanguageContextMenu);
            } },
        { "newWindowKey",
            [&host](Context& context) {
                if (!context.href.empty())
                    host.openLinkInAnotherPane(context.href);
            } },
        { "saveImageKey",
            [this, &host](Context& context) {
                // The notice says what happened: saved, or why not.
                withHeldPicture(context,
                    [&host](const std::shared_ptr<Image>& image) { host.tell(browser::saveFetchedPicture(image), kHaloNotificationTime); });
            } },
        { "copyImageKey",
            [this, &host](Context& context) {
                withHeldPicture(context, [&host, address = context.imgSrc](const std::shared_ptr<Image>& image) {
                    host.tell(browser::copyFetchedPicture(image, address), kHaloNotificationTime);
                });
            } },
        { "copyLinkKey",
            [notify](Context& context) {
                Pasteboard::general().setValue(context.href, kHaloCopiedLinkType);
                notify("Link copied to Pasteboard. You can paste it in other Apps");
            } },
        { "emailScribelKey", plain(&HaloHost::emailScribel) },
        { "toCloudStoreKey",
            [&host](Context&) {
                AnalyticsSession::sharedAnalyticsSession().tagEvent("PRESSED_CLOUDSTORE_KEY_EVENT");
                host.toCloudStore();
            } },
        { "unlinkCloudStoreKey", plain(&HaloHost::unlinkCloudStore) },
        { "emailPDFKey", plain(&HaloHost::emailPDFScribel) },
        { "exportMP3Key", [&host](Context&) { host.readAloud().exportMP3file(false); } },
        { "emailMP3Key", [&host](Context&) { host.readAloud().exportMP3file(true); } },
        { "printScribelKey", plain(&HaloHost::printScribel) },
        { "htmlPreviewKey",
            [&host](Context&) {
                host.readAloud().setTranslationVoice(host.readAloud().TTSLang(), host.readAloud().voiceName());
                host.previewHTMLScribel();
            } },
        { "copyScribelKey", plain(&HaloHost::copyScribel) },
        { "firstLanguageScribelKey", [&host](Context&) { host.readAloud().makeRemoteTTS_lang(host.documentText(), "EnglishUs"); } },
        { "secondLanguageScribelKey", [&host](Context&) { host.readAloud().makeRemoteTTS_lang(host.documentText(), "EnglishGb"); } },
        { "copySketchKey", plain(&HaloHost::copySketch) },
        { "emailSketchKey", plain(&HaloHost::emailSketch) },
        { "loadSketchFromPhotosKey",
            [&host](Context&) {
                if (host.isPad())
                    host.loadSketchFromPhotos();
            } },
        { "saveSketchInPhotosKey", plain(&HaloHost::saveSketchInPhotos) },
        { "savePDFKey", onPane(&HaloHost::saveReadLaterOffline) },
        { "voiceVerySlowKey", setSpeed },
        { "voiceSlowKey", setSpeed },
        { "voiceNormalKey", setSpeed },
        { "voiceFastKey", setSpeed },
        { "voiceVeryFastKey", setSpeed },
    };
}
