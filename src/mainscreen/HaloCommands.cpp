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

#include <type_traits>

using namespace platform;

namespace {

// Type identifier under which copyLinkKey puts the held link on the general pasteboard, so the
// link is stored as plain UTF-8 text.
constexpr const char* kHaloCopiedLinkType = "public.utf8-plain-text";
// Duration passed with each notice these feature commands show: the copied-link notice and the
// picture save and copy notices.
constexpr double kHaloNotificationTime = 5.0;

std::string lookUpSiteURL(const char* key)
{
    auto host = Settings::string(key);
    return host.empty() ? std::string() : "http://" + host;
}

// Anchor markup for the held link, with href and text substituted in that order for the two %@
// placeholders; emailKey and toScribelKey store it in m_selectedWebText.
std::string linkMarkup(const HaloCommandContext& context)
{
    return format("<a href='%@'>%@</a>", context.href, context.text);
}

// The same link for a mail's HTML body: its address and text stay text there.
std::string linkMailMarkup(const HaloCommandContext& context)
{
    // Only emailKey uses this, passing it as the mail body markup while it keeps the plain
    // linkMarkup form as the selection.
    return format("<a href='%@'>%@</a>", escapeHTMLText(context.href), escapeHTMLText(context.text));
}

}

// read points to a ReadAloud operation with no arguments, so firstLanguageWordsKey,
// secondLanguageWordsKey and the fallback of secondLanguageKey share this one path with different
// voices.
void Halo::readSelectedWords(HaloCommandContext& context, void (ReadAloud::*read)())
{
    // The text of a hold on a link, or else the selection, is read aloud; the selection is
    // forgotten afterwards.
    if (!context.text.empty())
        m_selectedWebText = context.text;
    // With neither a held link's text nor a selection there is nothing to read, and the operation
    // is not called.
    if (!m_selectedWebText.empty())
        (m_roles.features.readAloud().*read)();
    // Cleared on both paths, so later commands that test m_selectedWebText, such as emailKey and
    // twitterKey, find it empty and fall back to the page.
    m_selectedWebText.clear();
}

// Starts the fetch of context.imgSrc and gives it to keepPictureFetch; use is moved into the
// completion, which hands it the fetched image.
void Halo::withHeldPicture(const HaloCommandContext& context, std::function<void(const std::shared_ptr<Image>&)> use)
{
    keepPictureFetch(browser::fetchPagePicture(context.imgSrc, [use = std::move(use)](std::shared_ptr<Image> image) { use(image); }));
}

// Builds the table from key names to handlers. Each handler gets the press's Context, which it may
// read (key, href, text, imgSrc) or change (skipClosingStep); the small builders below turn a
// role's member function into such a handler.
std::vector<HaloCommand> Halo::featureCommands()
{
    using Context = HaloCommandContext;
    // The commands keep copies of the roles' references, which live as long as the halo.
    const HaloRoles roles = m_roles;
    // An operation of a role on the current pane, or without arguments.
    auto onPane = [this](auto& role, void (std::remove_reference_t<decltype(role)>::*operation)(int)) {
        // The handler keeps the role's address and the member pointer and calls it with each pane
        // number forCurrentPane supplies; goBackKey, for example, becomes
        // roles.panes.browserBack(n).
        return [this, role = &role, operation](Context&) { forCurrentPane([&](int n) { (role->*operation)(n); }); };
    };
    auto plain = [](auto& role, void (std::remove_reference_t<decltype(role)>::*operation)()) {
        // Same as onPane but with no pane argument; the role's address is captured, so the call
        // happens on the role object itself at press time.
        return [role = &role, operation](Context&) { (role->*operation)(); };
    };
    auto speaking
        = [roles](void (ReadAloud::*operation)()) { return [roles, operation](Context&) { (roles.features.readAloud().*operation)(); }; };
    // One handler for all five voice speed keys; ReadAloud tells the speeds apart by the key name
    // passed in context.key.
    auto setSpeed = [roles](Context& context) { roles.features.readAloud().setTTSSpeedFromHaloKey(context.key); };
    // Handlers capture this pointer to the notices instead of the halo when they need nothing else
    // from it.
    ScreenNotices* notices = &m_notices;
    auto notify = [notices](const char* text) { notices->tell(text, kHaloNotificationTime); };

    return {
        { "talkKey", speaking(&ReadAloud::talkContextMenu) },
        { "favoritesKey", plain(roles.library, &HaloLibrary::toggleLauncher) },
        { "goBackKey", onPane(roles.panes, &HaloPanes::browserBack) },
        { "goForwardKey", onPane(roles.panes, &HaloPanes::browserForward) },
        { "reloadKey", onPane(roles.panes, &HaloPanes::reload_webView) },
        { "addNewIconKey", plain(roles.library, &HaloLibrary::addNewIcon) },
        { "deleteHistoryKey", plain(roles.browserTools, &HaloBrowserTools::delHistory) },
        { "deleteCookiesKey", plain(roles.browserTools, &HaloBrowserTools::delCookies) },
        { "aboutKey", [this](Context&) { showAboutScreen(); } },
        { "RSSKey", onPane(roles.reading, &HaloReading::readRSS) },
        { "readerKey", [this](Context&) { forCurrentPane([this](int n) { m_roles.reading.readerWebsite(n, false); }); } },
        { "emailKey",
            [this](Context& context) {
                // While a document is being edited, only a non-empty selection is mailed and the
                // link and page branches are never reached; with no selection the key does
                // nothing.
                if (m_roles.document.isEditingDocument()) {
                    if (!m_selectedWebText.empty())
                        m_roles.textSharing.emailContextMenu();
                    return;
                }
                // A held link whose address does not start with "file:" is mailed as link markup;
                // file links fall through to the selection or page branches.
                if (!context.href.empty() && !text::hasPrefix(context.href, "file:")) {
                    // The link markup also becomes the selection and is left in place after this
                    // press.
                    m_selectedWebText = linkMarkup(context);
                    m_roles.textSharing.emailSelectionMarkup(linkMailMarkup(context));
                } else if (!m_selectedWebText.empty()) {
                    m_roles.textSharing.emailContextMenu();
                } else {
                    // No usable link and no selection: the whole current pane is mailed instead.
                    forCurrentPane([this](int n) { m_roles.pageSharing.emailWebsite(n); });
                }
            } },
        { "emailKeyL1", onPane(roles.pageSharing, &HaloPageSharing::emailWebsite) },
        { "emailKeyTell", plain(roles.tellAFriend, &HaloTellAFriend::sendTellAFriendEmail) },
        { "feedbackKey", plain(roles.tellAFriend, &HaloTellAFriend::sendFeedbackEmail) },
        { "twitterKeyTell", plain(roles.tellAFriend, &HaloTellAFriend::postTellAFriendTwitter) },
        { "twitterKey",
            [this](Context&) {
                // A selection is shared first; only without one is the current pane's page shared.
                if (!m_selectedWebText.empty())
                    m_roles.textSharing.twitterContextMenu();
                else
                    forCurrentPane([this](int n) { m_roles.pageSharing.twitterWebsite(n); });
            } },
        { "twitterKeyL1", onPane(roles.pageSharing, &HaloPageSharing::twitterWebsite) },
        { "facebookKeyTell", plain(roles.tellAFriend, &HaloTellAFriend::postTellAFriendFacebook) },
        { "facebookKey", onPane(roles.pageSharing, &HaloPageSharing::facebookWebsite) },
        { "facebookKeyL1", onPane(roles.pageSharing, &HaloPageSharing::facebookWebsite) },
        { "shareDocumentTextWithKey", plain(roles.textSharing, &HaloTextSharing::shareDocumentTextWith) },
        { "undoKey", plain(roles.document, &HaloDocument::undoTextView) },
        { "redoKey", plain(roles.document, &HaloDocument::redoTextView) },
        { "shareSelectedTextWithKey", plain(roles.textSharing, &HaloTextSharing::shareSelectedTextWith) },
        { "newURLKey", plain(roles.browserTools, &HaloBrowserTools::showNewURLBar) },
        { "findOnPageKey",
            [roles](Context& context) {
                // Sets the press's flag so the closing step is skipped before the find bar opens.
                context.skipClosingStep = true;
                roles.browserTools.showFindOnPage();
            } },
        { "googleKeyL1", [roles](Context&) { roles.browserTools.openURLInWindow(roles.features.lookUps().searchEngineSiteURL()); } },
        { "googleKey", plain(roles.lookUps, &HaloLookUps::googleContextMenu) },
        { "wikipediaKey", plain(roles.lookUps, &HaloLookUps::wikiContextMenu) },
        { "wikipediaKeyL1", [roles](Context&) { roles.browserTools.openURLInWindow(roles.features.lookUps().encyclopediaSiteURL()); } },
        { "dictionaryKeyL1", [roles](Context&) { roles.browserTools.openURLInWindow(roles.features.lookUps().dictionarySiteURL()); } },
        { "dictionaryKey", plain(roles.lookUps, &HaloLookUps::dictionaryContextMenu) },
        { "yahooKeyL1", [roles](Context&) { roles.browserTools.openURLInWindow(lookUpSiteURL("lookup.yahoo_host")); } },
        { "yahooKey", plain(roles.lookUps, &HaloLookUps::yahooContextMenu) },
        { "bingKeyL1", [roles](Context&) { roles.browserTools.openURLInWindow(lookUpSiteURL("lookup.bing_host")); } },
        { "bingKey", plain(roles.lookUps, &HaloLookUps::bingContextMenu) },
        { "savedScribelsKey", plain(roles.library, &HaloLibrary::showSavedDocuments) },
        { "toScribelKeyL", plain(roles.document, &HaloDocument::scribelContextMenuL) },
        { "toScribelKey",
            [this](Context& context) {
                // A hold on a link replaces the selection with the link's markup before the
                // document's context menu runs; without a link the current selection is left as it
                // is.
                if (!context.href.empty())
                    m_selectedWebText = linkMarkup(context);
                m_roles.document.scribelContextMenu();
            } },
        { "scribelKey", plain(roles.document, &HaloDocument::createNewScribel) },
        { "sketchKey", plain(roles.sketch, &HaloSketch::toggleSkecthEditor) },
        { "firstLanguageWordsKey", [this](Context& context) { readSelectedWords(context, &ReadAloud::readFirstLanguageContextMenu); } },
        { "secondLanguageWordsKey", [this](Context& context) { readSelectedWords(context, &ReadAloud::readSecondLanguageContextMenu); } },
        { "firstLanguageKey",
            [this](Context& context) {
                // Always opens the current pane in reader view with reading turned on, after
                // switching speech to "EnglishUs".
                context.skipClosingStep = true;
                m_roles.features.readAloud().setTTSLang("EnglishUs");
                forCurrentPane([this](int n) { m_roles.reading.readerWebsite(n, true); });
            } },
        { "secondLanguageKey",
            [this](Context& context) {
                // In reader or feed view this mirrors firstLanguageKey with "EnglishGb"; elsewhere
                // it reads the held or selected words in the second language instead.
                if (m_roles.panes.isCurrentPaneInReaderOrFeed()) {
                    context.skipClosingStep = true;
                    m_roles.features.readAloud().setTTSLang("EnglishGb");
                    forCurrentPane([this](int n) { m_roles.reading.readerWebsite(n, true); });
                    return;
                }
                readSelectedWords(context, &ReadAloud::readSecondLanguageContextMenu);
            } },
        { "newWindowKey",
            [roles](Context& context) {
                // Without a held link the key does nothing.
                if (!context.href.empty())
                    roles.browserTools.openLinkInAnotherPane(context.href);
            } },
        { "saveImageKey",
            [this, notices](Context& context) {
                // The notice says what happened: saved, or why not.
                withHeldPicture(context, [notices, alive = std::weak_ptr<const void>(m_lifetime)](const std::shared_ptr<Image>& image) {
                    // The saver receives a weak reference to the halo's lifetime token rather than
                    // the halo, and reports its outcome through the notice callback.
                    browser::saveFetchedPicture(
                        image, alive, [notices](const std::string& notice) { notices->tell(notice, kHaloNotificationTime); });
                });
            } },
        { "copyImageKey",
            [this, notices](Context& context) {
                // The picture's address is copied into the completion because the completion can
                // run after this handler returns.
                withHeldPicture(context, [notices, address = context.imgSrc](const std::shared_ptr<Image>& image) {
                    notices->tell(browser::copyFetchedPicture(image, address), kHaloNotificationTime);
                });
            } },
        { "copyLinkKey",
            [notify](Context& context) {
                // Puts the held address on the pasteboard and then shows the notice.
                Pasteboard::general().setValue(context.href, kHaloCopiedLinkType);
                notify("Link copied to Pasteboard. You can paste it in other Apps");
            } },
        { "emailScribelKey", plain(roles.documentOutput, &HaloDocumentOutput::emailScribel) },
        { "toCloudStoreKey",
            [roles](Context&) {
                // The press is tagged for analytics before the upload starts.
                AnalyticsSession::sharedAnalyticsSession().tagEvent("PRESSED_CLOUDSTORE_KEY_EVENT");
                roles.library.toCloudStore();
            } },
        { "unlinkCloudStoreKey", plain(roles.library, &HaloLibrary::unlinkCloudStore) },
        { "emailPDFKey", plain(roles.documentOutput, &HaloDocumentOutput::emailPDFScribel) },
        { "exportMP3Key", [roles](Context&) { roles.features.readAloud().exportMP3file(false); } },
        { "emailMP3Key", [roles](Context&) { roles.features.readAloud().exportMP3file(true); } },
        { "printScribelKey", plain(roles.documentOutput, &HaloDocumentOutput::printScribel) },
        { "htmlPreviewKey",
            [roles](Context&) {
                // Sets the translation voice to the current speech language and voice before the
                // preview is built.
                roles.features.readAloud().setTranslationVoice(
                    roles.features.readAloud().TTSLang(), roles.features.readAloud().voiceName());
                roles.documentOutput.previewHTMLScribel();
            } },
        { "copyScribelKey", plain(roles.documentOutput, &HaloDocumentOutput::copyScribel) },
        { "firstLanguageScribelKey",
            [roles](Context&) { roles.features.readAloud().makeRemoteTTS_lang(roles.document.documentText(), "EnglishUs"); } },
        { "secondLanguageScribelKey",
            [roles](Context&) { roles.features.readAloud().makeRemoteTTS_lang(roles.document.documentText(), "EnglishGb"); } },
        { "copySketchKey", plain(roles.sketch, &HaloSketch::copySketch) },
        { "emailSketchKey", plain(roles.sketch, &HaloSketch::emailSketch) },
        { "loadSketchFromPhotosKey",
            [this, roles](Context&) {
                // Loading a photo into the sketch happens only on a pad device; elsewhere the key
                // does nothing.
                if (m_device.isPad())
                    roles.sketch.loadSketchFromPhotos();
            } },
        { "saveSketchInPhotosKey", plain(roles.sketch, &HaloSketch::saveSketchInPhotos) },
        { "savePDFKey", onPane(roles.reading, &HaloReading::saveReadLaterOffline) },
        { "voiceVerySlowKey", setSpeed },
        { "voiceSlowKey", setSpeed },
        { "voiceNormalKey", setSpeed },
        { "voiceFastKey", setSpeed },
        { "voiceVeryFastKey", setSpeed },
    };
}
