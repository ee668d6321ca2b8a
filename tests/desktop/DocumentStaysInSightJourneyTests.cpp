// No command hides the open document, or the preview asked for, without a way back in
// sight: keeping a page to read later from pane 3 or pane 1, the Web Preview with pane 1
// open, translating from pane 3's halo and the full-screen editor, each followed by the
// next command a person gives, in the real window with the real mouse and keys. The layout
// is checked after every step.

#include "DesktopJourney.h"

#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "library/DbManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <cmath>

using namespace platform;
using journey::AnimationClock;
using journey::LayoutCheck;

namespace {

class DocumentStaysInSight : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        site = std::make_unique<peers::OriginServer>();
        for (const char* name : { "one", "two" }) {
            site->route(std::string("/") + name,
                peers::Answer::text(std::string("<html><head><title>Page ") + name
                        + "</title></head><body style='background:#fff'><h1>Page " + name
                        + "</h1><p>Words on the page, kept to read later.</p></body></html>",
                    "text/html"));
        }
        goOnline();
        resizeTo(1280, 800);
    }

    void TearDown() override
    {
        site.reset();
        journey::DesktopJourney::TearDown();
    }

    void resizeTo(int width, int height)
    {
        shown->resize(width, height);
        ASSERT_TRUE(waitFor([&] {
            const Size size = guitest::windowSize(*shown);
            return size.width == width && size.height == height && (width > height) == isLandscape() && AnimationClock::settled();
        }));
    }

    // The open document shows, its text with a useful height.
    void expectDocumentInSight(const std::string& step)
    {
        expectSoundLayout(step);
        LayoutCheck check(*screen, *window, shown);
        EXPECT_TRUE(check.shownDocument()) << step << ": the document shows";
    }

    // From the pane's own magnifier: the address typed, Return, the page in the pane.
    void openPage(int number, const std::string& path, const std::string& step)
    {
        journey::Pane state = pane(number);
        state.forgetPageReport();
        press("newURL" + std::to_string(number), state.browserView());
        auto field = named<TextField>("URLToolBarTextField");
        ASSERT_TRUE(waitFor([&] { return field->isFirstResponder() && AnimationClock::settled(); })) << step << ": the URL bar comes up";
        journey::type(site->url(path));
        guitest::pressKey("Return");
        ASSERT_TRUE(waitFor([&] {
            return state.hasPageReport() && !state.webView()->isLoading() && state.loadedAddress() == site->url(path);
        })) << step
            << ": the page opens in pane " << number;
        expectSoundLayout(step);
    }

    // The pane's keep-to-read-later button: the copy goes into the library, and the panes
    // come back where they were.
    void keepToReadLater(int number, const std::string& step)
    {
        const int before = library().getLumoRecordsCount("readlater_table");
        press("downloadReadLater" + std::to_string(number), pane(number).browserView());
        ASSERT_TRUE(waitFor([&] { return library().getLumoRecordsCount("readlater_table") > before; })) << step << ": the copy is kept";
        ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << step << ": the library goes down again";
        expectDocumentInSight(step);
    }

    // A click into the document's text and a few words typed: they show where they go.
    void typeIntoTheDocument(const std::string& words, const std::string& step)
    {
        auto text = documentTextView();
        clickOn(*text);
        ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); })) << step << ": the document takes the typing";
        guitest::pressKeys({ "Control_L", "End" });
        const std::string before = documentText();
        journey::type(words);
        ASSERT_TRUE(waitFor([&] { return documentText() == before + words; })) << step << ": the words go into the document";
        expectDocumentInSight(step);
    }

    void chooseFromOptions(const std::string& title)
    {
        press("scribelToolbarOptions", named("scribelToolBar"));
        ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the options sheet opens";
        auto sheet = ActionSheet::visibleSheets().back();
        for (int i = 0; i < static_cast<int>(sheet->numberOfButtons()); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->tapButton(i);
                ASSERT_TRUE(waitFor([] { return ActionSheet::visibleSheets().empty(); })) << "the sheet goes";
                return;
            }
        }
        FAIL() << "no " << title << " on the sheet";
    }

    // Whether a notice saying `words` is on the screen.
    bool noticeSays(const std::string& words)
    {
        for (const auto& box : ToastManager::sharedManager().shownButtons()) {
            const auto& notice = box->notification();
            if (notice && (notice->title().find(words) != std::string::npos || notice->description().find(words) != std::string::npos))
                return true;
        }
        return false;
    }

    void readLaterThenThePreviewAt(int width, int height);

    std::unique_ptr<peers::OriginServer> site;
};

}

// Kept from pane 3, then from pane 1: the pane rose over the document for its picture and
// stayed there; now the panes come back, the document in sight, and it takes the typing.
TEST_F(DocumentStaysInSight, KeepingAPageToReadLaterGivesTheDocumentBack)
{
    openPage(3, "/one", "a page in pane 3");
    keepToReadLater(3, "pane 3's page kept to read later");
    typeIntoTheDocument(" After keeping.", "typing after pane 3's copy");
    press("showScribels", named("mainToolBar"));
    ASSERT_TRUE(waitFor([&] { return screen->documentEditor().scribelsVisible() && AnimationClock::settled(); }));
    press("toggleBrowsersView", mainView());
    ASSERT_TRUE(waitFor([&] { return !screen->documentEditor().scribelsVisible() && AnimationClock::settled(); }));
    expectDocumentInSight("the document alone and back");

    openPage(1, "/two", "a page in pane 1");
    keepToReadLater(1, "pane 1's page kept to read later");
    typeIntoTheDocument(" Again.", "typing after pane 1's copy");
}

// With pane 1 open over the others, the Web Preview shows the document's page in pane 3,
// in sight; the document stays above it, and a second preview shows the new text.
TEST_F(DocumentStaysInSight, TheWebPreviewWithPaneOneOpenComesIntoSight)
{
    openPage(1, "/one", "a page in pane 1");
    chooseFromOptions("Web Preview");
    journey::Pane third = pane(3);
    expectDocumentInSight("the Web Preview with pane 1 open");
    LayoutCheck check(*screen, *window, shown);
    EXPECT_GE(check.shownPageHeight(3), check.usefulPageHeight()) << "the preview shows in pane 3";
    EXPECT_TRUE(waitFor([&] {
        return third.webView()
                   ->stringByEvaluatingJavaScriptFromString("document.body && document.body.innerText")
                   .find("How to use Tellora")
            != std::string::npos;
    })) << "pane 3 shows the document's preview";

    typeIntoTheDocument(" Previewed.", "typing after the preview");
    chooseFromOptions("Web Preview");
    EXPECT_TRUE(waitFor([&] {
        return third.webView()->stringByEvaluatingJavaScriptFromString("document.body && document.body.innerText").find("Previewed.")
            != std::string::npos;
    })) << "the second preview shows the new text";
    expectDocumentInSight("the second preview");
}

// At the other sizes a person's window has: a page kept to read later, then the preview
// with pane 1 open; each ends with the document in sight and the preview's page too.
void DocumentStaysInSight::readLaterThenThePreviewAt(int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    resizeTo(width, height);
    openPage(3, "/one", size + ": a page in pane 3");
    keepToReadLater(3, size + ": pane 3's page kept to read later");
    openPage(1, "/two", size + ": a page in pane 1");
    chooseFromOptions("Web Preview");
    ASSERT_TRUE(waitFor([&] { return pane(3).title()->text() == "How to use Tellora" && AnimationClock::settled(); }))
        << size << ": pane 3 takes the preview";
    expectDocumentInSight(size + ": the Web Preview with pane 1 open");
    LayoutCheck check(*screen, *window, shown);
    EXPECT_GE(check.shownPageHeight(3), check.usefulPageHeight()) << size << ": the preview shows in pane 3";
}

TEST_F(DocumentStaysInSight, ReadLaterAndThePreviewUpright)
{
    readLaterThenThePreviewAt(768, 1024);
}

TEST_F(DocumentStaysInSight, ReadLaterAndThePreviewWide)
{
    readLaterThenThePreviewAt(1920, 1080);
}

// Translation from pane 3's halo translates the document there: the pane says it holds the
// translation and a notice says what happened; the document stays in sight.
TEST_F(DocumentStaysInSight, TranslatingFromPaneThreeSaysWhatThePaneNowHolds)
{
    // The application's own translation service, as a person's settings have it.
    Settings::set("translate.host", "local");
    openPage(3, "/one", "a page in pane 3");
    clickOn(*pane(3).haloButton());
    chooseHaloItem("translateKey");
    chooseHaloItem("westTranslationsKey");
    chooseHaloItem("transESKey");
    EXPECT_TRUE(waitFor([&] { return noticeSays("document"); })) << "a notice says the document is being translated";
    journey::Pane third = pane(3);
    EXPECT_TRUE(waitFor([&] { return third.title()->text().find("Translation") != std::string::npos; }))
        << "pane 3's title says it holds the translation: " << third.title()->text();
    EXPECT_TRUE(waitFor([&] { return third.addressLine()->text() != site->url("/one"); }))
        << "pane 3's address line no longer names the page it left";
    EXPECT_TRUE(waitFor([&] {
        return third.webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('source').value").find("How to use Tellora")
            != std::string::npos;
    })) << "the translation page holds the document";
    // The page itself says so too, for whatever reads its title again (the page's own title
    // came in over the pane's a moment after it loaded).
    EXPECT_TRUE(waitFor([&] {
        return third.webView()->stringByEvaluatingJavaScriptFromString("document.title").find("Translation") != std::string::npos
            && third.title()->text().find("Translation") != std::string::npos;
    })) << "pane 3 and its page still say they hold the translation: "
        << third.title()->text();
    ASSERT_TRUE(waitFor([] { return AnimationClock::settled(); }));
    expectDocumentInSight("the document translated in pane 3");
    typeIntoTheDocument(" Translated.", "typing after the translation");
}

// The full-screen editor and its ways back: the button, and Escape. Each ends with the
// document beside the panes, the page in sight again.
TEST_F(DocumentStaysInSight, TheFullScreenEditorAndItsWaysBack)
{
    openPage(3, "/one", "a page in pane 3");
    for (const std::string way : { "the button", "Escape" }) {
        press("didPressFullEditorScreen", named("scribelToolBar"));
        ASSERT_TRUE(waitFor([&] { return screen->documentEditor().isFullScreen() && AnimationClock::settled(); }));
        expectDocumentInSight("the full-screen editor");
        typeIntoTheDocument("\nIn full screen.", "typing in the full-screen editor");
        if (way == "Escape")
            guitest::pressKey("Escape");
        else
            press("didPressMinimizeEditorScreen", named("scribelToolBar"));
        ASSERT_TRUE(waitFor([&] { return !screen->documentEditor().isFullScreen() && AnimationClock::settled(); }))
            << way << " leaves the full-screen editor";
        expectDocumentInSight("the full-screen editor left by " + way);
        LayoutCheck check(*screen, *window, shown);
        EXPECT_GE(check.shownPageHeight(3), check.usefulPageHeight()) << way << ": pane 3's page is back in sight";
    }
}
