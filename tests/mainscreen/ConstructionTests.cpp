/*
 * Builds the main screen under a StartUpEnvironment and checks what construction leaves behind:
 * the first-run defaults, the device's own library file copied into documents and opened, the
 * restored session, and the layout and services that are set up. Each test creates the environment
 * before the MainScreenUnderTest, so the device idiom, orientation and stored defaults it sets are
 * in place when construction reads them. The two helpers read results back from user defaults and
 * the documents folder. Later tests cover rewriting the defaults, fallbacks for bad font settings,
 * halo hit-testing, restarting monitors and landscape layout.
 */
#include "StartUpEnvironment.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/AdBannerSlot.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/ToolBarSlides.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"
#include "support/MainScreenUnderTest.h"

#include "mainscreen/NetworkMonitor.h"
#include "views/NoiseLayer.h"

#include "library/DbManager.h"
#include "library/LibrarySeed.h"
#include "utilities/Reachability.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/PathString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

// Gives "<missing>" for an absent key, so a default that was never written fails visibly rather
// than matching an empty expectation.
std::string defaultString(const char* key)
{
    return UserDefaults::standard().string(key).value_or("<missing>");
}

// The name is joined onto the documents folder, so it finds the library files and the
// ".lumorande_docs" item folder alike.
bool documentsHas(const std::string& name)
{
    return FileManager::fileExists(path::appendingPathComponent(Folders::documents(), name));
}

}

TEST(Construction, FirstRunOnATabletWritesTheDefaultsOpensTheLibraryAndRestoresTheSession)
{
    StartUpEnvironment env(DeviceIdiom::Tablet);
    std::vector<std::string> steps;
    // The screen appends a line to steps at each construction milestone, so the comparison below
    // checks their order as well as their presence.
    testsupport::MainScreenUnderTest screen(steps);

    // These are the tablet's values; the phone test expects size 14 and Verdana for the two font
    // keys instead.
    const std::pair<const char*, const char*> firstRun[] = {
        { "URL_DICTIONARY_FIRSTLANGUAGE", "http://www.thefreedictionary.com" },
        { "URL_WIKIPEDIA_FIRSTLANGUAGE", "http://en.wikipedia.org" },
        { "URL_GOOGLE_FIRSTLANGUAGE", "http://www.google.com" },
        { "TTSLang", "EnglishUs" },
        { "TTSSpeed", "40" },
        { "AVATAR_VOICE1", "Susan" },
        { "FIRST_LANGUAGE_TRANS", "en" },
        { "scribelFontSize", "20" },
        { "scribelFontType", "AmericanTypewriter" },
        { "scribelFontColor", "0.000000,0.000000,0.000000,1.000000" },
        { "TTSVoiceGender", "Female" },
    };
    for (auto [key, value] : firstRun)
        EXPECT_EQ(defaultString(key), value) << key;

    // The library file and the item-folder template come from the bundle.
    EXPECT_TRUE(documentsHas(".lumorande.sqlite"));
    // Only the file for this device idiom is copied; the phone's file must not appear on a tablet.
    EXPECT_FALSE(documentsHas(".lumorande_iPhone.sqlite"));
    EXPECT_TRUE(documentsHas(".lumorande_docs"));
    ASSERT_TRUE(screen.library().isOpen());

    // The library's rows are built while booting, so what earlier runs stored shows, then
    // the session restore runs with the library open and reopens the document the
    // bundle's session names.
    EXPECT_EQ(steps,
        (std::vector<std::string> { "row scribels_table while booting", "row bookmarks_table while booting", "row RSS_table while booting",
            "row readlater_table while booting", "restore with the library open" }));
    EXPECT_EQ(screen.documentEditor().titleField()->text(), library::kHelpDocumentTitle);
    EXPECT_FALSE(screen.documentEditor().textView()->text().empty());
    EXPECT_NE(screen.documentEditor().openDocumentIndex(), DocumentEditor::kNoOpenDocumentTag);
    // The launcher shows one subview per row of scribels_table, so its count must equal the stored
    // row count.
    EXPECT_EQ(screen.launcher().views().scribelsScrollView->subviews().size(),
        static_cast<std::size_t>(screen.library().getLumoRecordsCount("scribels_table")));

    // What construction leaves behind.
    EXPECT_EQ(screen.webPanes().currentLumorandeViewId(), 3);
    EXPECT_FALSE(screen.sessionLifeCycle().bootingLumorande());
    EXPECT_TRUE(screen.networkMonitor().isConnected());
    EXPECT_FALSE(screen.launcher().isLauncherVisible());
    EXPECT_EQ(screen.documentEditor().fontSize(), 20.0f);
    EXPECT_EQ(screen.documentEditor().textView()->font().name(), "AmericanTypewriter");
    EXPECT_EQ(screen.documentEditor().kUndoManager()->levelsOfUndo(), 20u);
    EXPECT_EQ(screen.readAloud().currentVoice(), "EnglishUs:Susan:Normal");
    ASSERT_TRUE(screen.readAloud().prj());
    EXPECT_TRUE(screen.readAloud().prj()->isAvatarHidden());
    EXPECT_TRUE(screen.readAloud().sessionsCreated());
    EXPECT_FALSE(screen.adBannerSlot().isShown());
    // category starts at 0, so a call that fails to fill it cannot satisfy the comparison with the
    // ambient category below.
    audio::FourCharCode category = 0;
    EXPECT_EQ(audio::AudioSession::shared().category(category), 0);
    EXPECT_EQ(category, audio::kAudioSessionCategory_AmbientSound) << "the ambient audio session is set up";
    // Pane 1's tool mark sits 60 points in from the 768-point tablet edge; pane 2's, at 1025, lies
    // just past that edge, off screen.
    EXPECT_EQ(screen.webPanes().pane(1)->views().toolMark->frame().origin.x, 768 - 60);
    EXPECT_EQ(screen.webPanes().pane(2)->views().toolMark->frame().origin.x, 1025);
    EXPECT_DOUBLE_EQ(screen.webPanes().pane(1)->views().title->alpha(), 0.85);
    EXPECT_DOUBLE_EQ(screen.webPanes().pane(3)->views().selTab->alpha(), 0.0);
    EXPECT_TRUE(screen.webPanes().pane(1)->views().addTabButton->isHidden());
    // Panes are numbered 1 to 3; ids outside that range give null.
    EXPECT_EQ(screen.webPanes().pane(0), nullptr);
    EXPECT_EQ(screen.webPanes().pane(4), nullptr);
    ASSERT_EQ(MenuController::shared().menuItems().size(), 2u);
    EXPECT_EQ(MenuController::shared().menuItems().front().title, "SAY");
    EXPECT_EQ(MenuController::shared().menuItems().back().title, "LOOK UP");
    EXPECT_EQ(screen.networkMonitor().runningMonitors().size(), 3u);
    ASSERT_TRUE(CSSession::sharedSession());
    EXPECT_EQ(CSSession::sharedSession()->appKey(), "q7tnw2hd0zr8kbe");
    EXPECT_EQ(CSSession::sharedSession()->root(), "sandbox");
    ASSERT_FALSE(screen.launcher().views().launcherToolbar->layer().sublayers().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<NoiseLayer>(screen.launcher().views().launcherToolbar->layer().sublayers().front()));
    EXPECT_TRUE(UserDefaults::standard().boolean("AlreadyRan"));
    for (auto& line : env.log)
        EXPECT_EQ(line.find("v4ms9xc1jypf3ol"), std::string::npos) << line;
}

TEST(Construction, APhoneUsesItsOwnLibraryFileAndFont)
{
    // Passing DeviceIdiom::Phone selects the phone library name, its font defaults and a 320 by
    // 460 view.
    StartUpEnvironment env(DeviceIdiom::Phone);
    testsupport::MainScreenUnderTest screen;
    EXPECT_EQ(defaultString("scribelFontSize"), "14");
    EXPECT_EQ(defaultString("scribelFontType"), "Verdana");
    EXPECT_TRUE(documentsHas(".lumorande_iPhone.sqlite"));
    EXPECT_FALSE(documentsHas(".lumorande.sqlite"));
    EXPECT_TRUE(screen.library().isOpen());
    EXPECT_EQ(screen.documentEditor().fontSize(), 14.0f);
    EXPECT_EQ(screen.view()->frame().size, (Size { 320, 460 }));
    EXPECT_EQ(screen.webPanes().currentLumorandeViewId(), 3);
}

// First run writes the defaults, a later start leaves a changed value alone, and emptying TTSLang
// makes the next start write every first-run default again.
TEST(Construction, FirstRunDefaultsAreWrittenOnceUnlessTheLanguageIsEmptied)
{
    StartUpEnvironment env;
    {
        // The inner scope destroys each screen before the next is built, so every start is a
        // separate construction over the same stored defaults.
        testsupport::MainScreenUnderTest first;
    }
    auto& defaults = UserDefaults::standard();
    defaults.set("scribelFontType", "Courier");

    {
        testsupport::MainScreenUnderTest second;
    }
    EXPECT_EQ(defaultString("scribelFontType"), "Courier") << "a second start keeps the user's choice";

    defaults.set("TTSLang", "");
    // TTSLang is empty here, so this start counts as a first run and overwrites the user's
    // Courier.
    testsupport::MainScreenUnderTest screen;
    EXPECT_EQ(defaultString("scribelFontType"), "AmericanTypewriter") << "an empty language counts as a first run";
    EXPECT_EQ(defaultString("TTSLang"), "EnglishUs");
}

TEST(Construction, StoredFontSettingsAreReadBackWithTheirFallbacks)
{
    struct Case {
        const char* size;
        const char* color;
        float expectedSize;
        Color expectedColor;
    };
    // A size falls back to 20 unless it parses as a positive number: "0", "-3", "huge" and "nan"
    // all give 20, while "12.5" is kept. A color needs four numeric components, each from 0 to 1,
    // otherwise it is black: "1,0,0" has only three, "red" is not numeric, an alpha of 7 is out of
    // range, and "0.5,,0.5,1" has an empty component.
    const Case cases[] = {
        { "18", "1.000000,0.000000,0.000000,1.000000", 18.0f, Color::rgb(1, 0, 0, 1) },
        { "0", "0.2,0.4,0.6,1", 20.0f, Color::rgb(0.2, 0.4, 0.6, 1) },
        { "-3", "1,0,0", 20.0f, Color::black() },
        { "huge", "red", 20.0f, Color::black() },
        { "12.5", "0.5,0.5,0.5,7", 12.5f, Color::black() },
        { "nan", "0.5,,0.5,1", 20.0f, Color::black() },
    };
    for (const auto& c : cases) {
        // Each case gets a fresh environment, so defaults from the previous case do not carry
        // over.
        StartUpEnvironment env;
        auto& defaults = UserDefaults::standard();
        // A non-empty TTSLang keeps construction from treating this as a first run, which would
        // overwrite the font keys under test.
        defaults.set("TTSLang", "EnglishGb");
        defaults.set("scribelFontSize", c.size);
        defaults.set("scribelFontType", "Verdana");
        defaults.set("scribelFontColor", c.color);
        testsupport::MainScreenUnderTest screen;
        SCOPED_TRACE(std::string(c.size) + " / " + c.color);
        EXPECT_EQ(screen.documentEditor().fontSize(), c.expectedSize);
        // The parsed size must reach the text view's font as well as the editor's stored size.
        EXPECT_EQ(screen.documentEditor().textView()->font().pointSize(), c.expectedSize);
        Color shown = screen.documentEditor().textView()->textColor();
        EXPECT_NEAR(shown.red(), c.expectedColor.red(), 1e-6);
        EXPECT_NEAR(shown.green(), c.expectedColor.green(), 1e-6);
        EXPECT_NEAR(shown.blue(), c.expectedColor.blue(), 1e-6);
        EXPECT_NEAR(shown.alpha(), c.expectedColor.alpha(), 1e-6);
        // Not a first run: nothing was rewritten.
        EXPECT_EQ(defaultString("TTSLang"), "EnglishGb");
        EXPECT_EQ(screen.readAloud().TTSLang(), "EnglishGb");
    }
}

TEST(Construction, TheHaloViewLetsTouchesThroughWhileNoMenuIsShown)
{
    StartUpEnvironment env;
    auto window = std::make_shared<Window>();
    testsupport::MainScreenUnderTest screen;
    // The screen's view needs a window as its root so that hitTest can walk the whole hierarchy.
    window->addSubview(screen.view());
    auto haloView = screen.halo().haloMenuVC()->view();
    ASSERT_EQ(haloView->superview(), screen.view());
    ASSERT_FALSE(haloView->isHidden());

    // The document title field sits under the halo view and the panes' area; a tap there
    // reaches it.
    auto& title = screen.documentEditor().titleField();
    // Converting to a null view gives window coordinates, and the tap goes to the centre of the
    // title field.
    Rect place = title->convertRectToView(title->bounds(), nullptr);
    auto hit = window->hitTest(Point { place.midX(), place.midY() }, nullptr);
    ASSERT_TRUE(hit);
    // The halo view covers the title field while no menu is shown, but neither it nor any of its
    // subviews may take the tap.
    EXPECT_FALSE(hit == haloView || hit->isDescendantOfView(haloView.get()));
    EXPECT_EQ(hit, screen.documentEditor().titleField());
}

TEST(Construction, RestartingMonitoringStopsTheRunningMonitorsFirst)
{
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    auto& monitor = screen.networkMonitor();
    // Weak pointers let the test see whether the old monitors were destroyed without keeping them
    // alive.
    std::vector<std::weak_ptr<Reachability>> old;
    for (const auto& running : monitor.runningMonitors())
        old.emplace_back(running);
    ASSERT_EQ(old.size(), 3u);

    // Restarting replaces all three monitors. Each old pointer must expire, so the old monitors
    // are released rather than merely left running.
    monitor.startReachabilityMonitor();
    for (const auto& gone : old)
        EXPECT_TRUE(gone.expired());
    EXPECT_EQ(monitor.runningMonitors().size(), 3u);

    monitor.stopReachabilityMonitor();
    EXPECT_TRUE(monitor.runningMonitors().empty());
}

TEST(Construction, ATabletInLandscapeIsLaidOutForItsWideScreen)
{
    StartUpEnvironment env;
    // The orientation is set before construction, so the first layout already uses the landscape
    // size.
    Device::current().setOrientation(InterfaceOrientation::LandscapeLeft);
    testsupport::MainScreenUnderTest screen;
    EXPECT_TRUE(screen.screenWindow().isOrientationLandscape());
    EXPECT_TRUE(screen.screenWindow().isOrientationLandscapeLeft());
    // The main view is 20 points shorter than the halo view's 768, which the last check measures
    // at full height.
    EXPECT_EQ(screen.view()->frame().size, (Size { 1024, 748 }));
    EXPECT_EQ(screen.toolBarSlides().mainToolBar()->frame().width(), 1024);
    // The tool mark keeps its 60-point inset from the wider right edge: 1024 - 60.
    EXPECT_EQ(screen.webPanes().pane(1)->views().toolMark->frame().origin.x, 1024 - 60);
    EXPECT_EQ(screen.halo().haloMenuVC()->view()->frame().size, (Size { 1024, 768 }));
}
