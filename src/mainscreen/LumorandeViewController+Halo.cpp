// The halo on the main screen: its commands, the menu's messages and the controls that
// open it. Halo (Halo.h) runs the dispatch: it looks a choice up in the table made here,
// the feature commands first and the language commands (HaloLanguages.h) after them, and
// then runs the closing step given here, which refreshes the voice label. A "read" key
// also saves the reading settings and tells the user; a "kread" key keeps the choice for
// this run only. Picture commands act once the picture has arrived; a screen that is gone
// by then does nothing. Only one halo is up at a time: every trigger does nothing while
// one is, and the dispatch lets the next one open once the choice has been handled.

#include "mainscreen/LumorandeViewController.h"

#include "analytics/AnalyticsSession.h"
#include "browser/BodyDownload.h"
#include "browser/PagePicture.h"
#include "browser/PageTranslation.h"
#include "browser/PageTranslator.h"
#include "mainscreen/HaloLanguages.h"
#include "speech/avatar/MVMorphProject.h"
#include "utilities/HTMLText.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <iterator>

using namespace platform;

namespace {

constexpr const char* kCopiedLinkType = "public.utf8-plain-text";
constexpr double kNotificationTime = 5.0;

using Context = HaloCommandContext;
using Controller = LumorandeViewController;

// A feature command as the table below writes it: its key and its action on the screen.
struct ScreenHaloCommand {
    const char* key;
    void (*action)(Controller&, Context&);
};

std::string settingsURL(const char* key)
{
    auto host = Settings::string(key);
    return host.empty() ? std::string() : "http://" + host;
}

// Runs the variant of a pane operation for the current pane; nothing for any other.
template<typename Operation>
void forCurrentPane(Controller& c, Operation operation)
{
    int pane = c.shell.currentLumorandeViewId;
    if (pane >= 1 && pane <= 3)
        operation(pane);
}

void notify(Controller& c, const char* text)
{
    c.popupToastNotification_desc_displaytime(Controller::kTellAlertTitle, text, kNotificationTime);
}

std::string linkMarkup(const Context& context)
{
    return format("<a href='%@'>%@</a>", context.href, context.text);
}

// The same link for a mail's HTML body: its address and text stay text there.
std::string linkMailMarkup(const Context& context)
{
    return format("<a href='%@'>%@</a>", escapeHTMLText(context.href), escapeHTMLText(context.text));
}

std::string editorText(Controller& c)
{
    return c.documentEditor().text();
}

// The text of a hold on a link, or else the selection, read aloud in one of the two reading
// languages; the selection is forgotten afterwards.
void readSelectedWords(Controller& c, Context& context, void (Controller::*read)())
{
    if (!context.text.empty())
        c.halo().setSelectedWebText(context.text);
    if (!c.halo().selectedWebText().empty())
        (c.*read)();
    c.halo().clearSelectedWebText();
}

void setSpeed(Controller& c, Context& context)
{
    c.setTTSSpeedFromHaloKey(context.key);
}

// Fetches the picture under the hold and hands it to `use` on a screen that is still
// there; the halo holds the fetch.
void withHeldPicture(Controller& c, const Context& context, void (*use)(Controller&, const Context&, const std::shared_ptr<Image>&))
{
    std::weak_ptr<Controller> screen = c.sharedAs<Controller>();
    auto fetch = browser::fetchPagePicture(context.imgSrc, [screen, context, use](std::shared_ptr<Image> image) {
        if (auto self = screen.lock())
            use(*self, context, image);
    });
    c.halo().keepPictureFetch(std::move(fetch));
}

const std::vector<ScreenHaloCommand>& featureCommands()
{
    static const std::vector<ScreenHaloCommand> table {
        { "talkKey", [](Controller& c, Context&) { c.talkContextMenu(); } },
        { "favoritesKey", [](Controller& c, Context&) { c.toggleLauncher(); } },
        { "goBackKey", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.browserBack(n); }); } },
        { "goForwardKey", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.browserForward(n); }); } },
        { "reloadKey", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.reload_webView(n); }); } },
        { "addNewIconKey", [](Controller& c, Context&) { c.addNewIcon(); } },
        { "deleteHistoryKey", [](Controller& c, Context&) { c.delHistory(); } },
        { "deleteCookiesKey", [](Controller& c, Context&) { c.delCookies(); } },
        { "aboutKey", [](Controller& c, Context&) { c.showAboutScreen(); } },
        { "RSSKey", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.readRSS(n); }); } },
        { "readerKey",
            [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.readerWebsite(n, Controller::ReaderFollowUp::Keep); }); } },
        { "emailKey",
            [](Controller& c, Context& context) {
                if (c.documentEditor().isEditing()) {
                    if (!c.halo().selectedWebText().empty())
                        c.emailContextMenu();
                    return;
                }
                if (!context.href.empty() && !text::hasPrefix(context.href, "file:")) {
                    c.halo().setSelectedWebText(linkMarkup(context));
                    c.emailSelectionMarkup(linkMailMarkup(context));
                } else if (!c.halo().selectedWebText().empty()) {
                    c.emailContextMenu();
                } else {
                    forCurrentPane(c, [&](int n) { c.emailWebsite(n); });
                }
            } },
        { "emailKeyL1", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.emailWebsite(n); }); } },
        { "emailKeyTell", [](Controller& c, Context&) { c.sendTellAFriendEmail(); } },
        { "feedbackKey", [](Controller& c, Context&) { c.sendFeedbackEmail(); } },
        { "twitterKeyTell", [](Controller& c, Context&) { c.postTellAFriendTwitter(); } },
        { "twitterKey",
            [](Controller& c, Context&) {
                if (!c.halo().selectedWebText().empty())
                    c.twitterContextMenu();
                else
                    forCurrentPane(c, [&](int n) { c.twitterWebsite(n); });
            } },
        { "twitterKeyL1", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.twitterWebsite(n); }); } },
        { "facebookKeyTell", [](Controller& c, Context&) { c.postTellAFriendFacebook(); } },
        { "facebookKey", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.facebookWebsite(n); }); } },
        { "facebookKeyL1", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.facebookWebsite(n); }); } },
        { "shareDocumentTextWithKey", [](Controller& c, Context&) { c.shareDocumentTextWith(); } },
        { "undoKey", [](Controller& c, Context&) { c.undoTextView(); } },
        { "redoKey", [](Controller& c, Context&) { c.redoTextView(); } },
        { "shareSelectedTextWithKey", [](Controller& c, Context&) { c.shareSelectedTextWith(); } },
        { "newURLKey", [](Controller& c, Context&) { c.showNewURLBar(); } },
        { "findOnPageKey",
            [](Controller& c, Context& context) {
                context.skipClosingStep = true;
                c.showFindOnPage();
            } },
        { "googleKeyL1", [](Controller& c, Context&) { c.openURLInWindow(lumorandeGlobals().searchEngineSiteURL); } },
        { "googleKey", [](Controller& c, Context&) { c.googleContextMenu(); } },
        { "wikipediaKey", [](Controller& c, Context&) { c.wikiContextMenu(); } },
        { "wikipediaKeyL1", [](Controller& c, Context&) { c.openURLInWindow(lumorandeGlobals().encyclopediaSiteURL); } },
        { "dictionaryKeyL1", [](Controller& c, Context&) { c.openURLInWindow(lumorandeGlobals().dictionarySiteURL); } },
        { "dictionaryKey", [](Controller& c, Context&) { c.dictionaryContextMenu(); } },
        { "yahooKeyL1", [](Controller& c, Context&) { c.openURLInWindow(settingsURL("lookup.yahoo_host")); } },
        { "yahooKey", [](Controller& c, Context&) { c.yahooContextMenu(); } },
        { "bingKeyL1", [](Controller& c, Context&) { c.openURLInWindow(settingsURL("lookup.bing_host")); } },
        { "bingKey", [](Controller& c, Context&) { c.bingContextMenu(); } },
        { "savedScribelsKey", [](Controller& c, Context&) { c.showSavedDocuments(); } },
        { "toScribelKeyL",
            [](Controller& c, Context&) {
                c.scribelContextMenuL();
                if (c.documentEditor().counterLabel())
                    c.documentEditor().counterLabel()->setText(c.counterText(editorText(c)));
            } },
        { "toScribelKey",
            [](Controller& c, Context& context) {
                if (!context.href.empty())
                    c.halo().setSelectedWebText(linkMarkup(context));
                c.scribelContextMenu();
            } },
        { "scribelKey", [](Controller& c, Context&) { c.createNewScribel(); } },
        { "sketchKey", [](Controller& c, Context&) { c.toggleSkecthEditor(); } },
        { "firstLanguageWordsKey",
            [](Controller& c, Context& context) { readSelectedWords(c, context, &Controller::readFirstLanguageContextMenu); } },
        { "secondLanguageWordsKey",
            [](Controller& c, Context& context) { readSelectedWords(c, context, &Controller::readSecondLanguageContextMenu); } },
        { "firstLanguageKey",
            [](Controller& c, Context& context) {
                context.skipClosingStep = true;
                c.readAloudFeature().setTTSLang("EnglishUs");
                forCurrentPane(c, [&](int n) { c.readerWebsite(n, Controller::ReaderFollowUp::TranslateOrReadAloud); });
            } },
        { "secondLanguageKey",
            [](Controller& c, Context& context) {
                auto* pane = c.pane(c.shell.currentLumorandeViewId);
                if (pane && (pane->isReaderActivated || pane->isRSSActivated)) {
                    context.skipClosingStep = true;
                    c.readAloudFeature().setTTSLang("EnglishGb");
                    forCurrentPane(c, [&](int n) { c.readerWebsite(n, Controller::ReaderFollowUp::TranslateOrReadAloud); });
                    return;
                }
                readSelectedWords(c, context, &Controller::readSecondLanguageContextMenu);
            } },
        { "newWindowKey",
            [](Controller& c, Context& context) {
                if (!context.href.empty())
                    c.openLinkInAnotherPane(context.href);
            } },
        { "saveImageKey",
            [](Controller& c, Context& context) {
                withHeldPicture(c, context, [](Controller& screen, const Context&, const std::shared_ptr<Image>& image) {
                    if (image) {
                        log(format("Saving picture in Photo %fx%f", image->size().width, image->size().height));
                        PhotoLibrary::saveImage(*image);
                    }
                    notify(screen, "Image saved in your Photos Library");
                });
            } },
        { "copyImageKey",
            [](Controller& c, Context& context) {
                withHeldPicture(c, context, [](Controller& screen, const Context& held, const std::shared_ptr<Image>& image) {
                    browser::copyPagePicture(image, held.imgSrc);
                    notify(screen, "Image copied to Pasteboard. You can paste it in other Apps");
                });
            } },
        { "copyLinkKey",
            [](Controller& c, Context& context) {
                Pasteboard::general().setValue(context.href, kCopiedLinkType);
                notify(c, "Link copied to Pasteboard. You can paste it in other Apps");
            } },
        { "emailScribelKey", [](Controller& c, Context&) { c.emailScribel(); } },
        { "toCloudStoreKey",
            [](Controller& c, Context&) {
                AnalyticsSession::sharedAnalyticsSession().tagEvent("PRESSED_CLOUDSTORE_KEY_EVENT");
                c.toCloudStore();
            } },
        { "unlinkCloudStoreKey", [](Controller& c, Context&) { c.unlinkCloudStore(); } },
        { "emailPDFKey", [](Controller& c, Context&) { c.emailPDFScribel(); } },
        { "exportMP3Key", [](Controller& c, Context&) { c.exportMP3file(false); } },
        { "emailMP3Key", [](Controller& c, Context&) { c.exportMP3file(true); } },
        { "printScribelKey", [](Controller& c, Context&) { c.printScribel(); } },
        { "htmlPreviewKey",
            [](Controller& c, Context&) {
                c.readAloudFeature().setTranslationVoice(c.readAloudFeature().TTSLang(), lumorandeGlobals().voiceName);
                c.previewHTMLScribel();
            } },
        { "copyScribelKey", [](Controller& c, Context&) { c.copyScribel(); } },
        { "firstLanguageScribelKey", [](Controller& c, Context&) { c.makeRemoteTTS_lang(editorText(c), std::string("EnglishUs")); } },
        { "secondLanguageScribelKey", [](Controller& c, Context&) { c.makeRemoteTTS_lang(editorText(c), std::string("EnglishGb")); } },
        { "copySketchKey", [](Controller& c, Context&) { c.copySketch(); } },
        { "emailSketchKey", [](Controller& c, Context&) { c.emailSketch(c.sketchImage(Controller::SketchImageUse::Mail)); } },
        { "loadSketchFromPhotosKey",
            [](Controller& c, Context&) {
                if (Controller::isPad())
                    c.loadSketchFromPhotos();
            } },
        { "saveSketchInPhotosKey", [](Controller& c, Context&) { c.saveSketchInPhotos(); } },
        { "savePDFKey",
            [](Controller& c, Context&) {
                auto* pane = c.pane(c.shell.currentLumorandeViewId);
                if (!pane)
                    return;
                if (pane->title)
                    pane->title->setText("Saving current Web Page in your ReadLater Library...");
                if (pane->activityInd)
                    pane->activityInd->startAnimating();
                Application::shared().setNetworkActivityIndicatorVisible(true);
                if (pane->title)
                    pane->title->setHidden(true);
                c.saveReadLaterOffline(c.shell.currentLumorandeViewId);
            } },
        { "voiceVerySlowKey", setSpeed },
        { "voiceSlowKey", setSpeed },
        { "voiceNormalKey", setSpeed },
        { "voiceFastKey", setSpeed },
        { "voiceVeryFastKey", setSpeed },
    };
    return table;
}

// ---- Language commands ----

std::string site(const std::string& host, const std::string& path = {})
{
    return "http://" + host + path;
}

void applyReadLanguage(const halolanguages::ReadLanguage& language)
{
    auto& globals = lumorandeGlobals();
    globals.voiceName = language.voice;
    globals.firstTranslationLanguage = language.code;
    if (language.dictionary == halolanguages::DictionarySite::Unchanged)
        return;
    switch (language.dictionary) {
    case halolanguages::DictionarySite::Catalan:
        globals.dictionarySiteURL = site(Settings::string("lookup.catalan_dictionary_host"), "/results.asp?txtEntrada=");
        break;
    case halolanguages::DictionarySite::Galician:
        globals.dictionarySiteURL
            = site(Settings::string("lookup.galician_dictionary_host"), "/diccionarios/BuscaTermo.jsp?TermoK=&Termo=");
        break;
    default:
        globals.dictionarySiteURL = site(std::string(language.label) + "." + Settings::string("lookup.dictionary_host"));
        break;
    }
    globals.encyclopediaSiteURL = site(std::string(language.label) + "." + Settings::string("lookup.encyclopedia_host"));
    globals.searchEngineSiteURL = site(Settings::string("lookup.search_host_stem") + "." + language.searchEnding);
}

void readCommand(Controller& c, const halolanguages::ReadLanguage& language)
{
    c.readAloudFeature().setTTSLang(language.ttsLang);
    applyReadLanguage(language);
}

void transCommand(Controller& c, const halolanguages::TranslateLanguage& language, const Context& context)
{
    if (c.tellUnreachableTranslation(context.key))
        return;
    lumorandeGlobals().firstTranslationLanguage = language.code;
    if (language.ttsLang)
        c.readAloudFeature().setTranslationVoice(language.ttsLang, language.voice);
    // Japanese, Bulgarian and Korean outside the browser's halos would ask for a document
    // translation that nothing provides; they translate the current pane like the others,
    // which is what pane 3 does with the open document.
    int pane = c.shell.currentLumorandeViewId;
    if (pane < 1 || pane > 3)
        return;
    if (pane == 1)
        c.translateWebsite1();
    else if (pane == 2)
        c.translateWebsite2();
    else
        c.translateWebsite3();
}

void setTTSLangCommand(Controller& c, Context&)
{
    c.showCortain();
    c.showActionSheetVoice();
}

// ---- Triggers ----

constexpr Point kTabletHaloCentre { 900, 20 };

}

std::vector<HaloCommand> LumorandeViewController::haloCommands()
{
    std::vector<HaloCommand> all;
    for (const auto& command : featureCommands())
        all.push_back({ command.key, [this, action = command.action](Context& context) { action(*this, context); } });
    auto languages = languageHaloCommands();
    all.insert(all.end(), std::make_move_iterator(languages.begin()), std::make_move_iterator(languages.end()));
    // The share sheet for the page and the social share page for the selection.
    all.push_back({ "sharePageWithKey", [this](Context&) { forCurrentPane(*this, [&](int n) { shareWebsiteWith(n); }); } });
    all.push_back({ "facebookSelectionKey", [this](Context&) { facebookContextMenu(); } });
    return all;
}

std::unique_ptr<Halo> LumorandeViewController::makeHalo()
{
    return std::make_unique<Halo>(haloCommands(), [this] {
        // The voice label shows the language, voice and speed a choice may have changed.
        readAloudFeature().refreshCurrentVoice();
    });
}

void LumorandeViewController::haloMenuDidFinished(const std::optional<Dictionary>& item)
{
    halo().didFinish(item);
}

void LumorandeViewController::haloMenuDidViewSubmenu(const Dictionary&)
{
}

void LumorandeViewController::haloMenuDidPressDisabledOption(const Dictionary& item)
{
    // A dimmed translation language says why; the other dimmed items speak for themselves.
    auto title = item.find("title");
    if (title != item.end() && title->second.isString())
        tellUnreachableTranslation(title->second.asString());
}

void LumorandeViewController::showAboutScreen()
{
    if (!isPad()) {
        auto alert = AlertView::create("About Tellora",
            "Tellora: write, browse and listen. We would love to hear from you: send us your feedback from the halo menu.", {}, "Close");
        alert->show();
        return;
    }
    shell.isAboutLumorandeViewVisible = true;
    auto image = Image::named("aboutTellora.png");
    auto about = image ? std::make_shared<ImageView>(image) : ImageView::create();
    about->setAlpha(0);
    auto size = about->frame().size;
    about->setFrame(Rect { Point { screenWindow().isLandscape() ? 250.0 : 125.0, 0 }, size });
    halo().setAboutView(about);
    view()->addSubview(about);
    showCortain();
    Animation::animate(0.5, [&] { about->setAlpha(1); });
}

void LumorandeViewController::showFindOnPage()
{
    const auto& field = findOnPage().views().findOnPage;
    if (field)
        field->setText(halo().selectedWebText());
    launcher().setTypingInField(true);
    const auto& bar = findOnPage().views().searchToolBar;
    if (bar)
        bar->setHidden(false);
    if (field)
        field->becomeFirstResponder();
    bool landscape = screenWindow().isLandscape();
    // The current pane rises to the top of the room the open document leaves, its page
    // reaching down to the find bar. Panes stacked above it stay where they are: raised
    // with it they would cover it. Every pane's place is kept for the search's end.
    const int current = shell.currentLumorandeViewId;
    const double pageHeight = landscape ? 266 : 608;
    // Where the document leaves too little room above the find bar, the page covers it.
    const double top = pageHeight - arrangementTop() >= 150 ? arrangementTop() : 0;
    const double webHeight = pageHeight - top;
    for (int number = 1; number <= 3; ++number) {
        PaneState* p = pane(number);
        if (p && p->browserView && p->webView && !p->framesBeforeFind)
            p->framesBeforeFind = std::make_pair(p->browserView->frame(), p->webView->frame());
    }
    Animation::beginAnimations();
    Animation::setAnimationDuration(0.3);
    if (bar) {
        Rect frame = bar->frame();
        if (isPad())
            frame.origin.y = landscape ? 354 : 696;
        else
            frame.origin = landscape ? Point { 0, 95 } : Point { 0, 200 };
        bar->setFrame(frame);
    }
    auto moveToTop = [&](int number) {
        if (auto* p = pane(number); p && p->browserView && number >= current) {
            Rect frame = p->browserView->frame();
            frame.origin.y = top;
            p->browserView->setFrame(frame);
        }
    };
    auto fitWebView = [&](int number) {
        if (auto* p = pane(number); p && p->webView) {
            Rect frame = p->webView->frame();
            frame.size.height = webHeight;
            p->webView->setFrame(frame);
        }
    };
    switch (current) {
    case 1:
        moveToTop(2);
        moveToTop(3);
        moveToTop(1);
        fitWebView(1);
        break;
    case 2:
        moveToTop(1);
        moveToTop(2);
        moveToTop(3);
        resizeWebViews();
        break;
    case 3:
        moveToTop(1);
        moveToTop(2);
        moveToTop(3);
        fitWebView(3);
        break;
    default:
        break;
    }
    updateTabs();
    Animation::commitAnimations();
}

std::shared_ptr<Image> LumorandeViewController::sketchImage(SketchImageUse use)
{
    auto& root = paneLayout().views().browsersRootView;
    auto& panes = documentEditor().panesArea();
    if (!root || !panes)
        return nullptr;
    auto& rendered = use == SketchImageUse::SaveInPhotos ? root : panes;
    Size rootSize = root->frame().size;
    Size size;
    if (screenWindow().isLandscape())
        size = isPad() ? Size { rootSize.width, rootSize.height - 236 } : Size { 480, rootSize.height };
    else if (!isPad())
        size = Size { 320, 480 };
    else if (use == SketchImageUse::Mail)
        size = rootSize;
    else
        size = Size { panes->frame().size.width, panes->frame().size.height - 44 };
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto context = BitmapContext::createForImage(size);
    if (!context)
        return nullptr;
    ViewRenderer::renderInContext(*rendered, *context);
    return context->makeUIImage();
}

// ---- Language commands ----

std::vector<HaloCommand> LumorandeViewController::languageHaloCommands()
{
    std::vector<HaloCommand> table;
    for (const auto& language : halolanguages::kReadLanguages) {
        // A "read" key saves the choice and says so; a "kread" key keeps it for this run.
        table.push_back({ std::string("read") + language.id + "Key", [this, &language](Context&) {
                             readCommand(*this, language);
                             saveReadingSettings();
                         } });
        table.push_back({ std::string("kread") + language.id + "Key", [this, &language](Context&) { readCommand(*this, language); } });
        // The voice list sits between the second and the third language.
        if (table.size() == 4)
            table.push_back({ "setTTSLangKey", [this](Context& context) { setTTSLangCommand(*this, context); } });
    }
    for (const auto& language : halolanguages::kTranslateLanguages)
        table.push_back({ std::string("trans") + language.id + "Key",
            [this, &language](Context& context) { transCommand(*this, language, context); } });
    return table;
}

std::optional<std::string> LumorandeViewController::translationLanguageOfKey(const std::string& key)
{
    for (const auto& language : halolanguages::kTranslateLanguages) {
        if (key == std::string("trans") + language.id + "Key")
            return std::string(language.code);
    }
    return std::nullopt;
}

std::set<std::string> LumorandeViewController::unreachableTranslationKeys() const
{
    std::set<std::string> keys;
    if (!m_pageTranslator || !m_pageTranslator->translationTargets())
        return keys;
    const auto& targets = *m_pageTranslator->translationTargets();
    for (const auto& language : halolanguages::kTranslateLanguages) {
        if (!browser::isReachableTarget(targets, language.code))
            keys.insert(std::string("trans") + language.id + "Key");
    }
    return keys;
}

void LumorandeViewController::saveReadingSettings()
{
    auto& globals = lumorandeGlobals();
    auto& defaults = UserDefaults::standard();
    defaults.set("URL_DICTIONARY_FIRSTLANGUAGE", globals.dictionarySiteURL);
    defaults.set("URL_WIKIPEDIA_FIRSTLANGUAGE", globals.encyclopediaSiteURL);
    defaults.set("URL_GOOGLE_FIRSTLANGUAGE", globals.searchEngineSiteURL);
    defaults.set("TTSLang", readAloudFeature().TTSLang());
    defaults.set("TTSSpeed", readAloudFeature().TTSSpeed());
    defaults.set("AVATAR_VOICE1", globals.voiceName);
    defaults.set("FIRST_LANGUAGE_TRANS", globals.firstTranslationLanguage);
    popupToastNotification_desc_displaytime(
        kTellAlertTitle, format("TTS Read Aloud language changed to %@", readAloudFeature().TTSLang()), 7.0);
}

// ---- Triggers: which halo opens from which control ----

Point LumorandeViewController::haloCentre()
{
    if (isPad())
        return kTabletHaloCentre;
    // In landscape the device's unturned frame has width and height traded; ours is turned.
    Size size = view()->frame().size;
    if (screenWindow().isLandscape())
        return { size.width / 2, size.height / 2 - 160 };
    return { size.width / 2, size.height / 2 };
}

void LumorandeViewController::didPressHaloMenuButton(Button& sender)
{
    if (halo().isMenuVisible())
        return;
    if (readAloudFeature().prj() && !readAloudFeature().prj()->isAvatarHidden())
        readAloudFeature().prj()->recenter(true);

    auto resignEditor = [this] {
        if (documentEditor().textView())
            documentEditor().textView()->resignFirstResponder();
    };
    auto isSender = [&sender](const auto& button) { return button && button.get() == &sender; };
    bool isHaloBrowserButton = isSender(browser.haloBrowserMenu);
    for (int number = 1; number <= 3; ++number)
        isHaloBrowserButton = isHaloBrowserButton || isSender(pane(number)->haloBrowserMenuButton);

    if (isSender(documentEditor().readAloudButton())) {
        if (!networkMonitor().isConnected()) {
            noNetworkAlert();
            return;
        }
        if (browser.readAloudButton)
            browser.readAloudButton->setEnabled(false);
        readAloudScribel();
        return;
    }
    if (isSender(browser.searchButton)) {
        halo().setMenuVisible(true);
        if (halo().menu())
            view()->addSubview(halo().menu()->view());
        pageGestures().setLocationTap(kTabletHaloCentre);
        if (halo().menu())
            halo().menu()->displaySearchMenu(kTabletHaloCentre);
        resignEditor();
        return;
    }
    if (isSender(browser.readAloudButton)) {
        if (!networkMonitor().isConnected()) {
            noNetworkAlert();
            return;
        }
        browser.readAloudButton->setEnabled(false);
        readAloudWebPage();
        resignEditor();
        return;
    }
    pageGestures().setLocationTap(haloCentre());
    if (isHaloBrowserButton) {
        int current = shell.currentLumorandeViewId;
        if (current >= 1 && current <= 3)
            didPressBrowserToolBar();
    } else {
        showSelectedTab(1);
        // The extensions button opens no halo; on the desktop it says what it did.
        if (isSender(browser.haloExtensionsMenu))
            popupToastNotification_desc_displaytime(kTellAlertTitle, "Pane 1 is the current pane", 2.0);
    }
    resignEditor();
}

void LumorandeViewController::didPressBrowserToolBar()
{
    if (halo().isMenuVisible() || sessionLifeCycle().isBooting() || !halo().menu())
        return;
    if (halo().isDocumentToolbarTouched()) {
        halo().setMenuVisible(true);
        view()->addSubview(halo().menu()->view());
        halo().menu()->displayLumorandeScribelMenu(pageGestures().locationTap());
        return;
    }
    if (!networkMonitor().isConnected()) {
        noNetworkAlert();
        return;
    }
    auto* current = pane(shell.currentLumorandeViewId);
    if (!current)
        return;
    halo().setMenuVisible(true);
    view()->addSubview(halo().menu()->view());
    // Its translation languages are dimmed once the service has said which it reaches.
    refreshTranslationTargets();
    // The pane's history decides whether it can go back or forward.
    bool canGoBack = current->historyIdx > 0;
    bool canGoForward = current->historyIdx + 1 < static_cast<int>(current->history.size());
    halo()
        .menu()
        ->displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
            current->webView, canGoBack, canGoForward, true, false, current->isReadable, current->isReadable, current->isRSSable,
            current->isTranslatable, pageGestures().locationTap(), false);
}

void LumorandeViewController::didPressLumorandeContextTextMenu()
{
    if (halo().isMenuVisible() || launcher().isTypingInField() || !halo().menu())
        return;
    view()->addSubview(halo().menu()->view());
    if (documentEditor().isEditing()) {
        halo().menu()->displayLumorandeContextTextMenu_isEditingScribel(pageGestures().locationTap(), true);
        return;
    }
    talkContextMenu();
}

void LumorandeViewController::didPressScribelContextTextMenu()
{
    talkContextMenu();
}
