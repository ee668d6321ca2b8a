// What a person does every day, in the real window with the real mouse and keyboard: type
// in the document, open addresses and searches from the URL bar, go back and forward, keep
// a page in the library and open it again, preview the document's Markdown and hear it read
// aloud with the avatar speaking. Pages come from a loopback origin server.

#include "DesktopJourney.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ThumbImageView.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"
#include "platform/audio/AudioSink.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "speech/avatar/MVMorphProject.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <set>

using namespace platform;
using journey::centreInWindow;
using journey::type;

namespace {

std::string page(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body style='background:#fff'>" + body + "</body></html>";
}

class EverydayJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/first", peers::Answer::text(page("First page", "<p>The first page.</p><a href='/second'>next</a>"), "text/html"));
        server->route("/second", peers::Answer::text(page("Second page", "<p>The second page.</p>"), "text/html"));
    }

    // Opens the URL bar from the main tool bar, types an address or words and presses Return.
    void enterInURLBar(const std::string& text)
    {
        auto field = named<TextField>("URLToolBarTextField");
        clickOn(*named("browserNewURLButton"));
        ASSERT_TRUE(waitFor([&] { return field->isFirstResponder() && named("URLToolBar")->frame().origin.y < 1000; }))
            << "the URL bar comes up";
        type(text);
        ASSERT_TRUE(waitFor([&] { return field->text() == text; })) << "the bar reads: " << field->text();
        guitest::pressKey("Return");
    }

    // Whether the pane's page is the server's page at `path`, loaded: what the page itself
    // says, as the request is known before the load has begun.
    bool showsPage(const journey::Pane& state, const std::string& path)
    {
        auto& web = *state.webView();
        return !web.isLoading()
            && web.stringByEvaluatingJavaScriptFromString("document.readyState == 'complete' ? location.href : ''") == server->url(path);
    }

    // Whether the pane has also taken the page in (its DOM-ready report has come), so the
    // next step is no race with the page's own arrival. The test clears the mark before
    // each step that loads a page.
    bool settledOn(const journey::Pane& state, const std::string& path) { return state.hasPageReport() && showsPage(state, path); }

    std::string where(const journey::Pane& state)
    {
        return state.webView()->stringByEvaluatingJavaScriptFromString("location.href + ' ' + document.readyState") + " ("
            + state.historyReport() + ")";
    }

    std::unique_ptr<peers::OriginServer> server;
};

}

// The help document is in the editor at the first start; a click puts the caret in it and
// what the person types is kept in the document's file.
TEST_F(EverydayJourney, TheHelpDocumentTakesTypingAndIsSaved)
{
    auto text = documentTextView();
    ASSERT_TRUE(text && !text->text().empty()) << "the help document is open";
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); })) << "a click puts the caret in the document";
    guitest::pressKeys({ "Control_L", "End" });
    type(" Typed by hand");
    ASSERT_TRUE(waitFor([&] { return text->text().find("Typed by hand") != std::string::npos; })) << text->text().substr(0, 200);

    const std::string title = documentTitle();
    ASSERT_FALSE(title.empty());
    const std::string file = Folders::documents() + "/" + title + ".txt";
    EXPECT_TRUE(waitFor([&] {
        auto saved = FileManager::readText(file);
        return saved.ok() && saved.value().find("Typed by hand") != std::string::npos;
    })) << "the document is saved to "
        << file;
    expectSoundLayout("typing in the help document");
}

// An address typed in the URL bar opens in the current pane; the bar opens on the pane's
// address, so the next one typed replaces it; back and forward step through what the pane
// showed; words become a search on the configured search host.
TEST_F(EverydayJourney, TheURLBarOpensAddressesAndSearchesAndBackAndForwardStep)
{
    server->route("/m/search", peers::Answer::text(page("Results", "<p>Found it.</p>"), "text/html"));
    Settings::set("browser.search_host", "127.0.0.1:" + std::to_string(server->port()));
    journey::Pane state = currentPane();
    const int current = state.number();
    ASSERT_TRUE(current >= 1 && current <= 3);

    state.forgetPageReport();
    enterInURLBar(server->url("/first"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/first"); })) << "the address opens in pane " << current;
    expectSoundLayout("an address from the URL bar");
    state.forgetPageReport();
    enterInURLBar(server->url("/second"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/second"); })) << "the second address replaces the first in the bar";
    expectSoundLayout("a second address");

    auto backButton = named<Button>("browserBackButton");
    ASSERT_TRUE(waitFor([&] { return !backButton->isHidden() && backButton->isEnabled(); })) << "the back button is offered";
    state.forgetPageReport();
    clickOn(*backButton);
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/first"); })) << "back shows the first page again, not " << where(state);
    expectSoundLayout("back");
    auto forwardButton = named<Button>("browserForwardButton");
    ASSERT_TRUE(waitFor([&] { return !forwardButton->isHidden() && forwardButton->isEnabled(); }));
    state.forgetPageReport();
    clickOn(*forwardButton);
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/second"); })) << "forward shows the second page again, not " << where(state);
    expectSoundLayout("forward");

    enterInURLBar("harbour tides");
    EXPECT_TRUE(waitFor([&] { return showsPage(state, "/m/search?q=harbour%20tides"); })) << "words become a search: " << state.address();
    expectSoundLayout("a search from the URL bar");
}

// The pane's add button keeps the page in the library: the launcher shows its icon in the
// bookmarks row, and later, from the launcher, a tap on the icon opens the page again.
TEST_F(EverydayJourney, APageKeptInTheLibraryOpensAgainFromTheLauncher)
{
    journey::Pane state = currentPane();
    const int current = state.number();
    ASSERT_TRUE(current == 2 || current == 3) << "pane 1 is where the kept page opens again";
    const std::string number = std::to_string(current);
    state.forgetPageReport();
    enterInURLBar(server->url("/first"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/first"); }));
    press("addNewIcon" + number, state.toolBar());

    auto row = named<ScrollView>("bookmarksScrollView");
    std::shared_ptr<ThumbImageView> icon;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& child : row->subviews()) {
            if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child); thumb && !thumb->isHidden())
                icon = thumb;
        }
        return icon && isLauncherShown();
    })) << "the launcher comes up with the bookmark's icon";
    ASSERT_TRUE(waitFor([&] { return !isLauncherShown(); })) << "and goes down again";
    expectSoundLayout("keeping the page");

    // Another page in the pane, then back to the kept one through the launcher.
    state.forgetPageReport();
    enterInURLBar(server->url("/second"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/second"); }));
    press("toggleLauncher" + number, state.toolBar());
    ASSERT_TRUE(waitFor([&] { return isLauncherShown(); })) << "the launcher shows";
    auto segments = named<SegmentedControl>("launcherControl");
    const Rect bar = segments->convertRectToView(segments->bounds(), nullptr);
    const double width = bar.width() / double(segments->numberOfSegments());
    guitest::moveMouse(*shown, { bar.minX() + width / 2, bar.midY() }); // the bookmarks come first
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return !row->isHidden() && segments->selectedSegmentIndex() == 0; })) << "the bookmarks row shows";
    EXPECT_TRUE(waitFor([&] { return shareNotOf(icon->convertRectToView(icon->bounds(), nullptr).insetBy(20, 20), 0xFFFFFFFFu) > 0.05; }))
        << "the icon is drawn";
    expectSoundLayout("the launcher's bookmarks");
    clickOn(*icon);
    EXPECT_TRUE(waitFor([&] { return showsPage(pane(1), "/first"); })) << "the kept page opens again in pane 1";
    EXPECT_FALSE(isLauncherShown());
    expectSoundLayout("opening the kept page");
}

// A touch on the document's tool bar and the halo button give the document's halo; its
// preview shows the document's Markdown as a page in pane 3.
TEST_F(EverydayJourney, TheDocumentsMarkdownIsPreviewedInPaneThree)
{
    auto text = documentTextView();
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    guitest::pressKeys({ "Control_L", "a" });
    type("# Journey heading\n\nSome *words* here.\n");
    ASSERT_TRUE(waitFor([&] { return text->text().find("Journey heading") != std::string::npos; }));

    clickOn(*named("scribelCharsWordsCounter")); // the bar, not one of its controls
    clickOn(*named("haloBrowserMenu"));
    chooseHaloItem("htmlPreviewKey");
    auto pane3 = pane(3).webView();
    EXPECT_TRUE(waitFor([&] {
        return !pane3->isLoading()
            && pane3->stringByEvaluatingJavaScriptFromString("document.querySelector('h1') ? document.querySelector('h1').textContent : ''")
            == "Journey heading";
    })) << "pane 3 shows the heading";
    EXPECT_EQ(pane3->stringByEvaluatingJavaScriptFromString("document.querySelector('em') ? document.querySelector('em').textContent : ''"),
        "words");
    expectSoundLayout("the Markdown preview");
}

// The document tool bar's read-aloud button reads the help document from the caret: the
// sound reaches the output (a recording sink here), the speech bar's face button shows the
// avatar, whose mouth moves while it speaks, and the pause button stops it.
TEST_F(EverydayJourney, TheDocumentIsReadAloudWithTheAvatarSpeaking)
{
    auto record = std::make_shared<audio::RecordingSink::Record>();
    audio::setOutputSinkFactory([record] { return std::make_unique<audio::RecordingSink>(record); });
    // The recording sink takes sound as fast as it comes, which could end the reading within
    // seconds; its gate lets the sound through at a loudspeaker's pace instead.
    record->maxWaitSeconds = 60;
    record->holdWrites();
    const auto soundClock = std::chrono::steady_clock::now();
    auto paceTheSound = [&] {
        const double rate = double(record->sampleRate()) * std::max(1u, record->channels());
        const double played = rate > 0 ? double(record->samples().size()) / rate : 0;
        if (played < std::chrono::duration<double>(std::chrono::steady_clock::now() - soundClock).count())
            record->allowWrites(1);
    };
    struct ReleaseTheSound {
        std::shared_ptr<audio::RecordingSink::Record> record;
        ~ReleaseTheSound() { record->releaseAll(); }
    } releaseTheSound { record };
    auto project = avatar();
    ASSERT_TRUE(project);
    // The first start's greeting is over (or not yet due: it leaves a reading under way
    // alone) and its avatar gone.
    ASSERT_TRUE(waitFor([&] { return project->isAvatarHidden() && !isSpeaking(); }));
    const std::size_t before = record->samples().size();

    auto text = documentTextView();
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    guitest::pressKeys({ "Control_L", "Home" });
    ASSERT_TRUE(waitFor([&] { return text->selectedRange().location == 0; })) << "the caret goes to the start";
    clickOn(*named("scribelReadAloudButton"));
    ASSERT_TRUE(waitFor([&] { return isSpeaking(); })) << "the reading starts";

    auto face = named("toggleAvatar");
    ASSERT_TRUE(waitFor([&] { return face->convertRectToView(face->bounds(), nullptr).minY() >= 0; })) << "the speech bar comes down";
    // The main tool bar's way around stays in reach beside the speech bar.
    auto expectMainButtonsReachable = [&](const std::string& when) {
        for (const char* name : { "browserBackButton", "browserForwardButton", "haloBrowserMenu" }) {
            auto button = named(name);
            ASSERT_TRUE(button) << name;
            EXPECT_EQ(window->hitTest(centreInWindow(*button), nullptr), button) << name << " is covered " << when;
        }
    };
    ASSERT_TRUE(waitFor([&] { return journey::AnimationClock::settled(); }));
    expectMainButtonsReachable("while reading");
    clickOn(*face);
    ASSERT_TRUE(waitFor([&] { return !project->isAvatarHidden(); })) << "the avatar shows";
    ASSERT_TRUE(waitFor([&] { return journey::AnimationClock::settled(); }));
    // The face leaves the document's first lines, the ones read first, to be seen.
    const Rect firstLines = text->convertRectToView(Rect(0, 0, text->bounds().width(), 3 * text->font().lineHeight()), nullptr);
    const Rect faceArea = project->avatarMainView->convertRectToView(project->avatarMainView->bounds(), nullptr);
    EXPECT_TRUE(faceArea.intersection(firstLines).isEmpty())
        << "the face at " << faceArea.minX() << "," << faceArea.minY() << " covers the first lines down to " << firstLines.maxY();

    // Each frame of the face is a new picture; the mouth's part of it changes as it speaks.
    std::set<std::size_t> mouths;
    EXPECT_TRUE(waitFor([&] {
        auto picture = project->rgbOutImageView ? project->rgbOutImageView->image() : nullptr;
        if (picture && picture->bitmap()) {
            const auto& bitmap = *picture->bitmap();
            std::string mouth;
            for (int y = project->mouthY1; y < project->mouthY2 && y < bitmap.height(); ++y) {
                const auto* row = bitmap.argb32().data() + std::size_t(y) * std::size_t(bitmap.width()) * 4;
                mouth.append(
                    reinterpret_cast<const char*>(row) + project->mouthX1 * 4, std::size_t(project->mouthX2 - project->mouthX1) * 4);
            }
            mouths.insert(std::hash<std::string> {}(mouth));
        }
        paceTheSound();
        return mouths.size() >= 3 && record->samples().size() > before;
    })) << "the sound plays ("
        << record->samples().size() - before << " samples) and the mouth moves (" << mouths.size() << " shapes)";

    clickOn(*named("pauseSpeech"));
    EXPECT_TRUE(waitFor([&] { return !isSpeaking() && isSpeechPaused(); })) << "the pause button stops it";
    EXPECT_EQ(named<Label>("speechState")->text(), "Paused") << "the speech bar says the reading is paused";
    expectSoundLayout("the reading paused with the avatar showing");
    expectMainButtonsReachable("with the reading paused");
}

namespace {

// Panes that come to rest: whatever a pane was asked to do, it ends with its spinner and
// stop button gone and its halo button back, and a failure says what went wrong.
class PanesComeToRest : public EverydayJourney {
protected:
    static bool atRest(const journey::Pane& state)
    {
        return !state.webView()->isLoading() && state.stopButton()->isHidden() && !state.spinner()->isAnimating()
            && !state.haloButton()->isHidden();
    }

    static std::string restReport(const journey::Pane& state)
    {
        return std::string("loading ") + (state.webView()->isLoading() ? "yes" : "no") + ", stop "
            + (state.stopButton()->isHidden() ? "hidden" : "shown") + ", spinner " + (state.spinner()->isAnimating() ? "on" : "off")
            + ", halo button " + (state.haloButton()->isHidden() ? "hidden" : "shown");
    }

    // The pop-up notice on screen with this text, and its title.
    static std::optional<std::string> noticeTitled(const std::string& text)
    {
        for (const auto& button : ToastManager::sharedManager().shownButtons()) {
            if (button->notification()->description() == text)
                return button->notification()->title();
        }
        return std::nullopt;
    }

    // A press on `view` held until the halo comes up, let go over the halo.
    void holdOn(const View& view, const Point& inView)
    {
        guitest::moveMouse(*shown, view.convertPointToView(inView, nullptr));
        guitest::mouseButton(true);
        const bool opened = waitFor([&] { return isHaloOpen(); }, 10);
        guitest::mouseButton(false);
        ASSERT_TRUE(opened) << "a held press opens the halo";
    }
};

}

// A pane that has loaded nothing has nothing to reload: the pane comes back to rest at once with its
// halo button. An address whose host cannot be found is searched for; when the search
// cannot be reached either, the pane comes to rest and a notice names the host, with no
// search after search.
TEST_F(PanesComeToRest, ABlankPaneReloadsAndAnUnknownHostIsNamed)
{
    Settings::set("browser.search_host", "search.invalid");
    journey::Pane state = currentPane();
    const int current = state.number();

    // At the first start the pane has loaded nothing yet.
    ASSERT_TRUE(atRest(state) && !state.webView()->request()) << restReport(state);
    state.markPageReported();
    clickOn(*named("browserReloadButton"));
    ASSERT_TRUE(waitFor([&] { return !state.hasPageReport(); })) << "the reload is taken";
    EXPECT_TRUE(waitFor([&] { return atRest(state); })) << "the blank pane comes to rest: " << restReport(state);
    expectSoundLayout("reloading a blank pane");

    enterInURLBar("http://nosuchhost.invalid/");
    const std::string notice = "The page could not be opened: nosuchhost.invalid cannot be found.";
    ASSERT_TRUE(waitFor([&] { return noticeTitled(notice) && atRest(state); }))
        << "the pane says what went wrong and rests: " << restReport(state) << " at " << where(state);
    EXPECT_EQ(*noticeTitled(notice), "Pane " + std::to_string(current));
    EXPECT_EQ(ToastManager::sharedManager().queuedNotificationCount(), 0u) << "one notice, no retries";
    expectSoundLayout("an unknown host");
}

// The pane's address line follows back and forward; after a feed was viewed, the next page
// with a feed offers its feed again; the page's read-aloud button, which pressing the
// document's disables, takes a touch again once the document has been read.
TEST_F(PanesComeToRest, TheAddressLineFeedButtonAndReadAloudButtonFollowThePane)
{
    const std::string feed = "<rss version='2.0'><channel><title>Harbour news</title><item><title>Tides</title>"
                             "<link>http://127.0.0.1/tides</link><description>High water.</description></item></channel></rss>";
    server->route("/news.rss", peers::Answer::text(feed, "application/rss+xml"));
    for (const char* path : { "/feeding", "/feeding-again" }) {
        server->route(path,
            peers::Answer::text("<html><head><title>Feeds</title><link rel='alternate' type='application/rss+xml' href='/news.rss'></head>"
                                "<body style='background:#fff'><p>Short news.</p></body></html>",
                "text/html"));
    }
    journey::Pane state = currentPane();
    auto line = state.addressLine();

    state.forgetPageReport();
    enterInURLBar(server->url("/first"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/first"); }));
    state.forgetPageReport();
    enterInURLBar(server->url("/second"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/second"); }));
    auto backButton = named<Button>("browserBackButton");
    ASSERT_TRUE(waitFor([&] { return !backButton->isHidden() && backButton->isEnabled(); }));
    state.forgetPageReport();
    clickOn(*backButton);
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/first"); })) << where(state);
    EXPECT_EQ(line->text(), server->url("/first")) << "the address line follows back";
    auto forwardButton = named<Button>("browserForwardButton");
    ASSERT_TRUE(waitFor([&] { return !forwardButton->isHidden() && forwardButton->isEnabled(); }));
    state.forgetPageReport();
    clickOn(*forwardButton);
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/second"); })) << where(state);
    EXPECT_EQ(line->text(), server->url("/second")) << "and forward";
    expectSoundLayout("back and forward");

    auto rss = named("RSSButton");
    state.forgetPageReport();
    enterInURLBar(server->url("/feeding"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "/feeding") && !rss->isHidden(); })) << "the page offers its feed";
    clickOn(*rss);
    ASSERT_TRUE(waitFor([&] {
        return state.showsFeed() && !state.webView()->isLoading() && state.title()->text() == "RSS - Harbour news";
    })) << "the feed shows: "
        << state.title()->text();
    expectSoundLayout("the feed");
    state.forgetPageReport();
    enterInURLBar(server->url("/feeding-again"));
    EXPECT_TRUE(waitFor([&] { return showsPage(state, "/feeding-again") && !rss->isHidden(); }))
        << "the next page with a feed offers it again: " << where(state);

    auto record = std::make_shared<audio::RecordingSink::Record>();
    audio::setOutputSinkFactory([record] { return std::make_unique<audio::RecordingSink>(record); });
    ASSERT_TRUE(waitFor([&] { return avatar()->isAvatarHidden() && !isSpeaking(); }));
    auto text = documentTextView();
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    guitest::pressKeys({ "Control_L", "a" });
    type("Short words.");
    ASSERT_TRUE(waitFor([&] { return text->text() == "Short words."; })) << text->text();
    guitest::pressKeys({ "Control_L", "Home" });
    auto pageButton = named<Button>("readAloudButton");
    clickOn(*named("scribelReadAloudButton"));
    ASSERT_TRUE(waitFor([&] { return isSpeaking() && !pageButton->isEnabled(); })) << "the reading starts";
    EXPECT_TRUE(waitFor([&] { return !isSpeaking() && pageButton->isEnabled(); }))
        << "the page's read-aloud button is back when the reading ends";
    // The speech bar stays until its close button is pressed, and says the reading has ended.
    auto speechState = named<Label>("speechState");
    EXPECT_GE(speechState->convertRectToView(speechState->bounds(), nullptr).minY(), 0) << "the speech bar stays";
    EXPECT_EQ(speechState->text(), "Reading ended");
    expectSoundLayout("the document read");
}

// The link halo's new-pane item opens a link of pane 3 in pane 2 and leaves the held page
// where it was; the micro-blog's share page, whose host cannot be found, ends in a notice
// from the pane it was meant for.
TEST_F(PanesComeToRest, TheLinkHaloOpensAnotherPaneAndAnUnfoundSharePageIsNamed)
{
    // A link held in pane 3 opens, through the halo, in pane 2.
    server->route(
        "/links", peers::Answer::text(page("Links", "<a id='far' href='/second' style='font-size:40px'>the far page</a>"), "text/html"));
    journey::Pane third = pane(3);
    journey::Pane second = pane(2);
    ASSERT_EQ(currentPane().number(), 3);
    third.forgetPageReport();
    enterInURLBar(server->url("/links"));
    ASSERT_TRUE(waitFor([&] { return settledOn(third, "/links") && atRest(third); })) << where(third) << ": " << restReport(third);
    auto corner = [&](const char* side) {
        return std::stod(third.webView()->stringByEvaluatingJavaScriptFromString(
            std::string("String(document.getElementById('far').getBoundingClientRect().") + side + ")"));
    };
    holdOn(*third.webView(), { corner("left") + 20, corner("top") + 15 });
    chooseHaloItem("newWindowKey");
    EXPECT_TRUE(waitFor([&] { return showsPage(second, "/second") && atRest(second); })) << "the link opens in pane 2: " << where(second);
    EXPECT_TRUE(showsPage(third, "/links")) << "the held page stays in pane 3: " << where(third);
    expectSoundLayout("a link opened in pane 2");

    // The share page of a host that cannot be found.
    Settings::set("browser.share_host", "share.invalid");
    const int sharing = currentPane().number() == 2 ? 3 : 2;
    press("didPressHaloMenuButton", currentPane().toolBar());
    chooseHaloItem("shareMenuKey");
    chooseHaloItem("twitterKeyL1");
    const std::string unfound = "The page could not be opened: share.invalid cannot be found.";
    EXPECT_TRUE(waitFor([&] { return noticeTitled(unfound).has_value() && atRest(pane(sharing)); }))
        << "the share page's pane says why it is empty: " << restReport(pane(sharing));
    EXPECT_EQ(noticeTitled(unfound).value_or(""), "Pane " + std::to_string(sharing));
    expectSoundLayout("the micro-blog's share page");

    // The document takes the caret again after the share page.
    auto text = documentTextView();
    clickOn(*text);
    EXPECT_TRUE(waitFor([&] { return text->isFirstResponder(); })) << "a click on the document puts the caret in it";
    expectSoundLayout("typing in the document after sharing");
}

// A notice about a pane is titled with the pane's number; the cloud item with no store to
// reach says what is missing.
TEST_F(PanesComeToRest, NoticesNameThePaneAndTheCloudSaysWhatIsMissing)
{
    // The document's preview comes up in pane 3.
    auto text = documentTextView();
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    clickOn(*named("scribelCharsWordsCounter"));
    clickOn(*named("haloBrowserMenu"));
    chooseHaloItem("htmlPreviewKey");
    const std::string converting = "Converting your document to HTML and Web previewing it...";
    ASSERT_TRUE(waitFor([&] { return noticeTitled(converting).has_value(); }));
    EXPECT_EQ(*noticeTitled(converting), "Pane 3");
    ASSERT_TRUE(waitFor([&] { return atRest(pane(3)); }));
    expectSoundLayout("the preview's notice");

    // The cloud store with no connect page configured.
    clickOn(*named("scribelCharsWordsCounter"));
    clickOn(*named("haloBrowserMenu"));
    chooseHaloItem("cloudMenuKey");
    chooseHaloItem("toCloudStoreKey");
    ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); })) << "an alert says what is missing";
    auto alert = AlertView::visibleAlerts().front();
    EXPECT_NE(alert->message().find("cloudstore."), std::string::npos) << alert->message();
    expectSoundLayout("the cloud's alert");
    alert->dismissWithClickedButtonIndex(0, false);
}
