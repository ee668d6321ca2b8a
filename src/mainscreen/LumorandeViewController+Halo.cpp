// Halo command dispatch: every choice made in a halo menu ends here, 0.3 seconds after the
// user's touch. The dispatch takes the menu off the screen, reads what the last hold on a
// web page left behind (a link and an image), runs the action of the first command key
// of one ordered table that equals the chosen item's title, and closes with a common step
// that clears the halo-origin flags and refreshes the voice label. The table holds the
// feature commands here and the language commands of +LanguageCommands.cpp after them.

#include "mainscreen/LumorandeViewController.h"

#include "analytics/AnalyticsSession.h"
#include "browser/PagePicture.h"
#include "utilities/HTMLText.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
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
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr const char* kPlainTextType = "public.utf8-plain-text";
constexpr double kNotificationTime = 5.0;
// A picture from a page that is larger than this is not taken.

using Context = LumorandeViewController::HaloCommandContext;
using Controller = LumorandeViewController;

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
    return c.editor.scribelContentTextView ? c.editor.scribelContentTextView->text() : std::string();
}

// The text of a hold on a link, or else the selection, read aloud in one of the two reading
// languages; the selection is forgotten afterwards.
void readSelectedWords(Controller& c, Context& context, void (Controller::*read)())
{
    if (!context.text.empty())
        c.halo.selectedWebText = context.text;
    if (!c.halo.selectedWebText.empty())
        (c.*read)();
    c.halo.selectedWebText.clear();
}

void setSpeed(Controller& c, Context& context)
{
    c.setTTSSpeedFromHaloKey(context.key);
}

const std::vector<Controller::HaloCommand>& featureCommands()
{
    static const std::vector<Controller::HaloCommand> table {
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
                if (c.editor.isEditingScribel) {
                    if (!c.halo.selectedWebText.empty())
                        c.emailContextMenu();
                    return;
                }
                if (!context.href.empty() && !text::hasPrefix(context.href, "file:")) {
                    c.halo.selectedWebText = linkMarkup(context);
                    c.emailSelectionMarkup(linkMailMarkup(context));
                } else if (!c.halo.selectedWebText.empty()) {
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
                if (!c.halo.selectedWebText.empty())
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
                if (c.editor.scribelCharsWordsCounter)
                    c.editor.scribelCharsWordsCounter->setText(c.counterText(editorText(c)));
            } },
        { "toScribelKey",
            [](Controller& c, Context& context) {
                if (!context.href.empty())
                    c.halo.selectedWebText = linkMarkup(context);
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
                c.speech.TTSLang = "EnglishUs";
                forCurrentPane(c, [&](int n) { c.readerWebsite(n, Controller::ReaderFollowUp::TranslateOrReadAloud); });
            } },
        { "secondLanguageKey",
            [](Controller& c, Context& context) {
                auto* pane = c.pane(c.shell.currentLumorandeViewId);
                if (pane && (pane->isReaderActivated || pane->isRSSActivated)) {
                    context.skipClosingStep = true;
                    c.speech.TTSLang = "EnglishGb";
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
                if (auto image = browser::fetchPagePicture(context.imgSrc)) {
                    log(format("Saving picture in Photo %fx%f", image->size().width, image->size().height));
                    PhotoLibrary::saveImage(*image);
                }
                notify(c, "Image saved in your Photos Library");
            } },
        { "copyImageKey",
            [](Controller& c, Context& context) {
                if (auto image = browser::fetchPagePicture(context.imgSrc))
                    Pasteboard::general().setImage(image);
                Pasteboard::general().setValue(context.imgSrc, kPlainTextType);
                notify(c, "Image copied to Pasteboard. You can paste it in other Apps");
            } },
        { "copyLinkKey",
            [](Controller& c, Context& context) {
                Pasteboard::general().setValue(context.href, kPlainTextType);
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
                c.speech.TTSLang_TRANS = c.speech.TTSLang;
                c.speech.AVATAR_VOICE1_TRANS = lumorandeGlobals().voiceName;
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

}

const std::vector<LumorandeViewController::HaloCommand>& LumorandeViewController::haloCommandTable()
{
    static const std::vector<HaloCommand> table = [] {
        std::vector<HaloCommand> all = featureCommands();
        auto languages = languageHaloCommands();
        all.insert(all.end(), languages.begin(), languages.end());
        // The share sheet for the page and the social share page for the selection.
        all.push_back({ "sharePageWithKey", [](Controller& c, Context&) { forCurrentPane(c, [&](int n) { c.shareWebsiteWith(n); }); } });
        all.push_back({ "facebookSelectionKey", [](Controller& c, Context&) { c.facebookContextMenu(); } });
        return all;
    }();
    return table;
}

LumorandeViewController::HaloWebTags LumorandeViewController::parseWebTags(const std::string& tags)
{
    HaloWebTags parsed;
    for (auto& part : text::components(tags, "::")) {
        if (text::contains(part, "A||")) {
            auto pieces = text::components(part, "||");
            if (pieces.size() >= 2) {
                parsed.href = unescape(pieces[1]).value_or(pieces[1]);
                if (text::contains(parsed.href, "newWindow:"))
                    parsed.href = parsed.href.substr(std::min<std::size_t>(10, parsed.href.size()));
                log(format("href = %@", parsed.href));
            }
            parsed.text = pieces.size() >= 3 ? pieces[2] : std::string();
        }
        if (text::contains(part, "IMG||")) {
            auto pieces = text::components(part, "||");
            parsed.imgSrc = pieces.size() >= 2 ? pieces[1] : std::string();
            log(format("imgSrc = %@", parsed.imgSrc));
        }
    }
    return parsed;
}

void LumorandeViewController::haloMenuDidFinished(const std::optional<Dictionary>& item)
{
    if (halo.haloMenuVC && halo.haloMenuVC->isViewLoaded())
        halo.haloMenuVC->view()->removeFromSuperview();
    halo.isContextualSheetVisible = false;
    shell.isHaloMenuVisible = false;

    auto tags = parseWebTags(halo.selectedWebTagsString);
    halo.selectedWebTagsString.clear();
    if (!tags.text.empty())
        halo.selectedWebText = tags.text;

    if (!item) {
        halo.didPressedBrowsertHaloMenu = false;
        halo.didPressedScribelHaloMenu = false;
        shell.isHaloMenuVisible = false;
        return;
    }

    HaloCommandContext context;
    if (auto title = item->find("title"); title != item->end())
        context.key = title->second.toString();
    context.href = std::move(tags.href);
    context.text = std::move(tags.text);
    context.imgSrc = std::move(tags.imgSrc);
    log(format("Buton pressed: %@", context.key));

    const auto& table = haloCommandTable();
    auto command = std::find_if(table.begin(), table.end(), [&](const HaloCommand& entry) { return context.key == entry.key; });
    if (command != table.end())
        command->action(*this, context);
    if (context.skipClosingStep)
        return;

    if (isReadLanguageKey(context.key)) {
        saveReadingSettings();
    } else {
        halo.didPressedBrowsertHaloMenu = false;
        halo.didPressedScribelHaloMenu = false;
    }
    speech.currentVoice = format("%@:%@:%@", speech.TTSLang, lumorandeGlobals().voiceName, currentTTSSpeed());
    shell.isHaloMenuVisible = false;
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
    about->setFrame(Rect { Point { shell.isOrientationLandscape ? 250.0 : 125.0, 0 }, size });
    halo.aboutLumorandeView = about;
    view()->addSubview(about);
    showCortain();
    Animation::animate(0.5, [&] { about->setAlpha(1); });
}

void LumorandeViewController::showFindOnPage()
{
    auto& field = window.findOnPage;
    if (field)
        field->setText(halo.selectedWebText);
    launcher.editing = true;
    auto& bar = browser.searchToolBar;
    if (bar)
        bar->setHidden(false);
    if (field)
        field->becomeFirstResponder();
    bool landscape = shell.isOrientationLandscape;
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
    auto& root = views.browsersRootView;
    auto& panes = editor.browsersView;
    if (!root || !panes)
        return nullptr;
    auto& rendered = use == SketchImageUse::SaveInPhotos ? root : panes;
    Size rootSize = root->frame().size;
    Size size;
    if (shell.isOrientationLandscape)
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
