// The desktop keys as the launched application installs them on its window: each reaches
// the feature that owns its operation, and the controls they stand for carry their shortcut.

#include "StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/FindOnPage.h"
#include "browser/PaneLayout.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/DesktopKeyCommands.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/NetworkMonitor.h"
#include "speech/PushToTalk.h"

#include "platform/audio/AudioSource.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ApplicationHarness.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;
using mainscreentest::StartUpEnvironment;
using testsupport::MainScreenUnderTest;

namespace {

class DesktopKeys : public ::testing::Test {
protected:
    DesktopKeys() : delegate(mainscreen::loadMainInterface().value()), harness(delegate)
    {
        harness.launch();
        screen = std::make_unique<MainScreenUnderTest>(*delegate);
        env.time.advance(1);
        screen->networkMonitor().setConnected(true);
    }

    bool press(const std::string& key, unsigned modifiers = KeyModifierNone)
    {
        const bool taken = performKeyCommand(*delegate->window(), key, modifiers);
        env.time.advance(1);
        return taken;
    }

    bool isHaloUp() const { return screen->halo().haloMenuVC() && screen->halo().haloMenuVC()->isShowing(); }
    bool documentHasKeyboard() const { return screen->documentEditor().textView()->isFirstResponder(); }

    StartUpEnvironment env;
    std::shared_ptr<LumorandeAppDelegate> delegate;
    ApplicationHarness harness;
    std::unique_ptr<MainScreenUnderTest> screen;
};

}

// Escape closes what lies over the screen as its own close control would, the topmost
// first, and leaves the key to the page while nothing is up.
TEST_F(DesktopKeys, EscapeClosesTheTopmostTransient)
{
    struct Case {
        const char* name;
        std::function<void(MainScreenUnderTest&)> open;
        std::function<bool(MainScreenUnderTest&)> isUp;
    };
    auto haloButton = [](MainScreenUnderTest& s) { return std::dynamic_pointer_cast<Button>(s.outlet("haloBrowserMenu")); };
    const Case cases[] = {
        { "the halo", [&](MainScreenUnderTest& s) { s.halo().didPressHaloMenuButton(*haloButton(s)); },
            [](MainScreenUnderTest& s) { return s.halo().haloMenuVC()->isShowing(); } },
        { "the launcher", [](MainScreenUnderTest& s) { s.launcher().toggleLauncher(); },
            [](MainScreenUnderTest& s) { return s.launcher().isLauncherVisible(); } },
        { "the URL bar", [](MainScreenUnderTest& s) { s.openURLBar(3); }, [](MainScreenUnderTest& s) { return s.urlBar().isOpen(); } },
        { "the find bar", [](MainScreenUnderTest& s) { (void)performKeyCommand(*s.view()->window(), "f", KeyModifierControl); },
            [](MainScreenUnderTest& s) { return s.findOnPage().isOpen(); } },
        { "the full-screen editor", [](MainScreenUnderTest& s) { s.documentEditor().didPressFullEditorScreen(); },
            [](MainScreenUnderTest& s) { return s.documentEditor().isFullScreen(); } },
        { "an action sheet",
            [](MainScreenUnderTest& s) {
                auto sheet = ActionSheet::create("Keys", {});
                sheet->addButtonWithTitle("One");
                sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
                sheet->showInView(s.view());
            },
            [](MainScreenUnderTest&) { return !ActionSheet::visibleSheets().empty(); } },
    };
    EXPECT_FALSE(press("Escape")) << "with nothing up the key goes on to the page";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*screen);
        env.time.advance(1);
        ASSERT_TRUE(c.isUp(*screen));
        EXPECT_TRUE(press("Escape"));
        EXPECT_FALSE(c.isUp(*screen));
        EXPECT_FALSE(press("Escape")) << "nothing is left up";
    }

    // The halo opened over the launcher goes first.
    screen->launcher().toggleLauncher();
    screen->halo().didPressHaloMenuButton(*haloButton(*screen));
    env.time.advance(1);
    ASSERT_TRUE(isHaloUp() && screen->launcher().isLauncherVisible());
    press("Escape");
    EXPECT_FALSE(isHaloUp());
    EXPECT_TRUE(screen->launcher().isLauncherVisible());
    press("Escape");
    EXPECT_FALSE(screen->launcher().isLauncherVisible());
}

// F6 and Shift+F6 take the keyboard around the panes shown and the document: a pane
// becomes the current one with its page taking the typing, the document's text takes it
// as a tap would.
TEST_F(DesktopKeys, F6CyclesThePanesAndTheDocument)
{
    // Pane 1 closed is passed over.
    screen->paneLayout().toggleBrowserView(1);
    env.time.advance(1);
    ASSERT_TRUE(screen->paneView(1)->isHidden());
    screen->webPanes().showSelectedTab(3);
    auto where = [&] {
        if (documentHasKeyboard())
            return std::string("document");
        const int current = screen->webPanes().currentLumorandeViewId();
        const bool pageHasKeyboard = screen->paneWebView(current)->isFirstResponder();
        return "pane " + std::to_string(current) + (pageHasKeyboard ? "" : " (its page without the keyboard)");
    };
    std::vector<std::string> forward;
    for (int step = 0; step < 4; ++step) {
        EXPECT_TRUE(press("F6"));
        forward.push_back(where());
    }
    std::vector<std::string> backward;
    for (int step = 0; step < 4; ++step) {
        EXPECT_TRUE(press("F6", KeyModifierShift));
        backward.push_back(where());
    }
    EXPECT_EQ(forward, (std::vector<std::string> { "document", "pane 2", "pane 3", "document" }));
    EXPECT_EQ(backward, (std::vector<std::string> { "pane 3", "pane 2", "document", "pane 3" }));
}

// Shift+F10 and the Menu key open the halo of what has the keyboard: the document's halo
// while its text has it, else the current pane's.
TEST_F(DesktopKeys, ShiftF10AndMenuOpenTheHaloOfThePaneOrDocumentWithTheKeyboard)
{
    struct Case {
        const char* key;
        unsigned modifiers;
        bool inDocument;
    };
    for (const Case& c : { Case { "F10", KeyModifierShift, false }, Case { "Menu", KeyModifierNone, true } }) {
        SCOPED_TRACE(c.key);
        if (c.inDocument)
            screen->documentEditor().textView()->becomeFirstResponder();
        EXPECT_TRUE(press(c.key, c.modifiers));
        EXPECT_TRUE(isHaloUp());
        EXPECT_EQ(screen->halo().scribelToolBarTapped(), c.inDocument);
        press("Escape");
        ASSERT_FALSE(isHaloUp());
    }
}

// F8 held down records as the Talk button held does: its repeats start nothing more, and
// the recording ends when it comes up, or when the window loses the keyboard first.
TEST_F(DesktopKeys, F8HeldDownRecordsUntilItComesUp)
{
    auto microphone = std::make_shared<audio::ScriptedSource::Script>();
    audio::setInputSourceFactory([microphone] { return std::make_unique<audio::ScriptedSource>(microphone); });
    // A speech platform that refuses at once: each recording's recognition ends quickly.
    Settings::set("speech.host", "127.0.0.1:9");
    auto& talk = screen->pushToTalk();
    EXPECT_EQ(keyShortcutOf(*talk.button()), "F8 (hold)");
    for (const bool windowLosesTheKeyboard : { false, true }) {
        SCOPED_TRACE(windowLosesTheKeyboard ? "the window loses the keyboard" : "F8 comes up");
        EXPECT_TRUE(press("F8"));
        ASSERT_TRUE(talk.isRecording());
        microphone->push(std::vector<std::int16_t>(8000, 1000));
        EXPECT_TRUE(press("F8")) << "a repeat of the held key";
        EXPECT_TRUE(talk.isRecording());
        if (windowLosesTheKeyboard)
            releaseHeldKeyCommands(*delegate->window());
        else
            EXPECT_TRUE(releaseKeyCommand(*delegate->window(), "F8"));
        env.time.advance(1);
        microphone->push(std::vector<std::int16_t>(8000, 1000));
        EXPECT_TRUE(testsupport::runUntil([&] { return !talk.isRecording(); }));
        EXPECT_FALSE(releaseKeyCommand(*delegate->window(), "F8")) << "released once";
        ASSERT_TRUE(testsupport::runUntil([&] { return !talk.ASRinProgress(); }, 30));
    }
    microphone->unplug();
    audio::setInputSourceFactory(nullptr);
    Settings::remove("speech.host");
}

// Ctrl+O opens and closes the launcher as its button does; Ctrl+N makes a new document
// whose title is all selected, so what is typed replaces it.
TEST_F(DesktopKeys, CtrlOTogglesTheLauncherAndCtrlNSelectsTheNewTitle)
{
    press("o", KeyModifierControl);
    EXPECT_TRUE(screen->launcher().isLauncherVisible());
    press("o", KeyModifierControl);
    EXPECT_FALSE(screen->launcher().isLauncherVisible());

    press("n", KeyModifierControl);
    auto title = screen->documentEditor().titleField();
    ASSERT_TRUE(title->isFirstResponder());
    EXPECT_EQ(title->selectedRange().location, 0u);
    EXPECT_EQ(title->selectedRange().length, title->text().size());
    EXPECT_EQ(title->text(), "New Document Title");
}

// Ctrl+Shift+S reads the document with the keyboard aloud, as its Say button does, and
// stops the reading as the speech bar's close button does.
TEST_F(DesktopKeys, CtrlShiftSStartsAndStopsReadingAloud)
{
    auto speechBar = std::dynamic_pointer_cast<View>(screen->outlet("speechToolbar"));
    auto isDown = [&] { return speechBar->frame().maxY() > 0; };
    ASSERT_FALSE(isDown());
    screen->documentEditor().textView()->becomeFirstResponder();
    EXPECT_TRUE(press("s", KeyModifierControl | KeyModifierShift));
    EXPECT_TRUE(isDown()) << "the reading starts";
    EXPECT_TRUE(press("s", KeyModifierControl | KeyModifierShift));
    EXPECT_FALSE(isDown()) << "the reading stops";
}

// The controls a key stands for are described with it, and the help document lists
// every key.
TEST_F(DesktopKeys, ControlsCarryTheirShortcutAndTheHelpDocumentListsEveryKey)
{
    const std::pair<const char*, const char*> described[] = {
        { "browserReloadButton", "Ctrl+R or F5" },
        { "browserNewURLButton", "Ctrl+L" },
        { "browserBackButton", "Alt+Left" },
        { "haloBrowserMenu", "Shift+F10 or Menu" },
        { "browserShowLauncher", "Ctrl+O" },
        { "scribelReadAloudButton", "Ctrl+Shift+S" },
        { "minimizeEditor", "Escape" },
    };
    for (const auto& [outlet, shortcut] : described) {
        auto view = std::dynamic_pointer_cast<View>(screen->outlet(outlet));
        ASSERT_TRUE(view) << outlet;
        EXPECT_EQ(keyShortcutOf(*view), shortcut) << outlet;
    }
    EXPECT_EQ(mainscreen::desktopKeyShortcutForAction("hideURLKeyboard"), "Escape");

    auto help = FileManager::readText(std::string(TELLORA_RESOURCES_DIR) + "/../tools/make_library_db/HelpDocument.md");
    ASSERT_TRUE(help.ok());
    const std::string keyboard = help->substr(help->find("## Keyboard"));
    for (const auto& key : mainscreen::desktopKeys())
        EXPECT_NE(keyboard.find(key.shortcut), std::string::npos) << key.shortcut << " is listed in the help document";
    // The keys the focused control takes itself (the window's, not the screen's).
    for (const char* key : { "Tab", "Shift+Tab", "Ctrl+Tab", "Enter", "Space", "Arrow keys", "F2" })
        EXPECT_NE(keyboard.find(key), std::string::npos) << key << " is listed in the help document";
}
