#pragma once

// The whole application in a real window on the test's X server: a fresh home, the main
// interface loaded and launched with the desktop backend, the splash gone. Journeys drive
// it with the real mouse and keyboard (XTest) and look at what GTK shows.

#include "support/MainScreenUnderTest.h"
#include "support/PageReports.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/XTestInput.h"

#include "AccessibleNameCheck.h"
#include "support/LayoutCheck.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/ToastManager.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DbManager;
class MVMorphProject;
class PVPopoverController;

namespace journey {

inline constexpr double kWait = 30;

// The keys a person presses for one character on a US keyboard.
inline std::vector<std::string> keysFor(char ch)
{
    static const std::map<char, std::vector<std::string>> named = {
        { ' ', { "space" } },
        { '.', { "period" } },
        { '/', { "slash" } },
        { '-', { "minus" } },
        { ':', { "Shift_L", "colon" } },
        { '#', { "Shift_L", "numbersign" } },
        { '*', { "Shift_L", "asterisk" } },
        { '\n', { "Return" } },
    };
    if (auto it = named.find(ch); it != named.end())
        return it->second;
    if (std::isupper(static_cast<unsigned char>(ch)))
        return { "Shift_L", std::string(1, char(std::tolower(static_cast<unsigned char>(ch)))) };
    return { std::string(1, ch) };
}

// Types the text key by key.
inline void type(const std::string& text)
{
    for (char ch : text)
        guitest::pressKeys(keysFor(ch));
}

// Whether a menu item or row holds `value` as the string under `key`.
inline bool holds(const platform::Dictionary& item, const char* key, const std::string& value)
{
    auto found = item.find(key);
    return found != item.end() && found->second.isString() && found->second.asString() == value;
}

inline platform::Point centreInWindow(const platform::View& view)
{
    const platform::Rect bounds = view.bounds();
    return view.convertPointToView({ bounds.midX(), bounds.midY() }, nullptr);
}

// The visible control under `root` that sends `action` when pressed.
inline std::shared_ptr<platform::Control> sendingControl(const std::shared_ptr<platform::View>& root, const std::string& action)
{
    if (!root || root->isHidden())
        return nullptr;
    if (auto control = std::dynamic_pointer_cast<platform::Control>(root)) {
        auto actions = control->actionsForControlEvent(platform::ControlEventTouchUpInside);
        if (std::find(actions.begin(), actions.end(), action) != actions.end())
            return control;
    }
    for (const auto& child : root->subviews()) {
        if (auto found = sendingControl(child, action))
            return found;
    }
    return nullptr;
}

// The view the main interface names `name` (an outlet of the main screen: "scribelTitle",
// "webView3"), null when there is none of that kind.
template<typename T = platform::View>
std::shared_ptr<T> named(const testsupport::MainScreenUnderTest& screen, const std::string& name)
{
    return std::dynamic_pointer_cast<T>(screen.outlet(name));
}

// True while the main screen is still starting (the splash up, the first layout to come).
bool isStarting(const testsupport::MainScreenUnderTest& screen);

// One web pane (1, 2 or 3) as a person meets it: its views, found by the interface's names
// each time they are asked for, and what it shows.
class Pane {
public:
    Pane(const testsupport::MainScreenUnderTest& screen, testsupport::PageReports& reports, int number)
        : m_screen(&screen),
          m_reports(&reports),
          m_number(number)
    {
    }

    int number() const { return m_number; }
    bool operator==(const Pane& other) const { return m_number == other.m_number; }

    std::shared_ptr<platform::WebView> webView() const { return view<platform::WebView>("webView%"); }
    // The pane as a whole: its bar and its page.
    std::shared_ptr<platform::View> browserView() const { return view<platform::View>("browserView%"); }
    std::shared_ptr<platform::Toolbar> toolBar() const { return view<platform::Toolbar>("toolBar%"); }
    std::shared_ptr<platform::View> barBackground() const { return view<platform::View>("barbkg%"); }
    std::shared_ptr<platform::Label> title() const { return view<platform::Label>("title%"); }
    // The address line on the pane's bar.
    std::shared_ptr<platform::TextField> addressLine() const { return view<platform::TextField>("URLSearchInput%"); }
    std::shared_ptr<platform::Button> stopButton() const { return view<platform::Button>("webStop%"); }
    std::shared_ptr<platform::ActivityIndicator> spinner() const { return view<platform::ActivityIndicator>("activityInd%"); }
    std::shared_ptr<platform::Button> haloButton() const { return view<platform::Button>("haloBrowserMenu%Button"); }
    std::shared_ptr<platform::Button> newTabButton() const { return view<platform::Button>("addTab%Button"); }
    std::shared_ptr<platform::Button> minimizeButton() const { return view<platform::Button>("minimizeBrowserView%"); }

    // Whether the page's ready report has come since forgetPageReport(): the pane has taken
    // its page in. A step that loads a page forgets the last report first; one that is to
    // clear it marks it first.
    bool hasPageReport() const;
    void forgetPageReport();
    void markPageReported();
    // The address the pane last went to, and the page it shows once loaded.
    std::string address() const;
    std::string loadedAddress() const;
    // The addresses the pane went through and where in them it stands, for a failure's message.
    std::string historyReport() const;
    // Whether the pane shows a feed in place of a page, and the feeds its page offers.
    bool showsFeed() const;
    std::string offeredFeeds() const;

private:
    template<typename T>
    std::shared_ptr<T> view(std::string pattern) const
    {
        pattern.replace(pattern.find('%'), 1, std::to_string(m_number));
        return named<T>(*m_screen, pattern);
    }

    const testsupport::MainScreenUnderTest* m_screen;
    testsupport::PageReports* m_reports;
    int m_number;
};

class DesktopJourney : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window's picture in the artifacts folder, named after the test and `suffix` (the
    // whole screen's while a popover is up).
    void keepWindowPicture(const std::string& suffix);

    // Some conditions come true with time alone (an animation has ended), with no event
    // to wake the loop: a tick every 50 ms has it look again.
    bool waitFor(const std::function<bool()>& done, double seconds = kWait);
    void pause(double seconds);

    // After a step: once its animations have run out, the window shows every control whole
    // and nothing lies over the open document or the focused pane's bar but a pop-up.
    void expectSoundLayout(const std::string& step);
    // After a step: every control the window shows has a name a screen reader says.
    void expectNamedControls(const std::string& step);

    void clickAt(platform::Point point)
    {
        guitest::moveMouse(*shown, point);
        guitest::click();
    }
    void clickOn(const platform::View& view) { clickAt(centreInWindow(view)); }

    // Presses the control under `within` that sends `action`, where the person sees it.
    void press(const std::string& action, const std::shared_ptr<platform::View>& within)
    {
        std::shared_ptr<platform::Control> control;
        ASSERT_TRUE(waitFor([&] { return bool(control = sendingControl(within, action)); }, 10)) << "a control on screen sends " << action;
        clickOn(*control);
    }

    // Chooses the halo item with this title, command key or (for a submenu) picture once
    // the ring has spread.
    void chooseHaloItem(const std::string& name);

    // The view the main interface names so ("scribelTitle", "browserBackButton", ...).
    template<typename T = platform::View>
    std::shared_ptr<T> named(const std::string& name)
    {
        return journey::named<T>(*screen, name);
    }

    // The panes: by number, the one that has the focus, and one with its page loaded from
    // `url`.
    Pane pane(int number) { return Pane(*screen, *pageReports, number); }
    Pane currentPane();
    Pane loadIntoCurrentPane(const std::string& url);
    Pane loadIntoPane(int number, const std::string& url);

    // The open document, as its window shows it.
    std::shared_ptr<platform::TextView> documentTextView() { return named<platform::TextView>("scribelContentTextView"); }
    std::shared_ptr<platform::TextField> documentTitleField() { return named<platform::TextField>("scribelTitle"); }
    std::string documentText() { return documentTextView()->text(); }
    std::string documentTitle();

    // The launcher.
    bool isLauncherShown();
    bool isEditingLauncherIcons();
    bool isDraggingLauncherIcon();
    // Opens or closes the launcher, as its button does.
    void toggleLauncher();
    // Keeps the current pane's page as a bookmark, as the add button does.
    void addCurrentPageToLibrary();
    // The library the launcher shows.
    DbManager& library();

    // The halo.
    bool isHaloOpen();
    std::vector<std::shared_ptr<HaloMenuButton>> haloItems();
    std::shared_ptr<HaloMenuButton> haloBackButton();
    // Whether the last touch lay on the document's tool bar, which makes the halo the document's.
    bool touchedDocumentToolbar();
    bool isContextualSheetShown();
    // Opens the halo that `button` opens.
    void openHaloFrom(platform::Button& button);
    // Chooses the halo's command `key` as a click on its item does, with no ring drawn.
    void chooseHaloCommand(const std::string& key);
    // The text a person has selected on a page, for the halo's commands.
    void selectPageText(const std::string& text);

    // Read-aloud and the avatar.
    bool isSpeaking();
    bool isSpeechPaused();
    bool isExportingSound();
    std::shared_ptr<MVMorphProject> avatar();

    // The sketch over the whole screen.
    bool isSketching();
    void toggleSketch();

    // The popover on screen, if any; the screen presented over the main screen, if any.
    std::shared_ptr<PVPopoverController> shownPopover();
    std::shared_ptr<platform::ViewController> presentedScreen();

    // The main screen's view, and whether it lies on its side.
    std::shared_ptr<platform::View> mainView();
    bool isLandscape();

    // Opens the URL bar for `pane`, as its bar's address button does.
    void openURLBar(int pane);
    // Forgets the pages' cookies, as the privacy command does.
    void forgetCookies();
    // Shows a pop-up notice.
    void showNotice(const std::string& title, const std::string& text, double seconds);
    // Has the screen take the device for online, whatever the network monitor said.
    void goOnline();

    // The part of the window's picture inside `area` (window points) that is not `colour`.
    double shareNotOf(const platform::Rect& area, std::uint32_t colour)
    {
        auto picture = shown->capture();
        return picture ? shareNotOf(*picture, area, colour) : -1;
    }
    double shareNotOf(const platform::Image& picture, const platform::Rect& area, std::uint32_t colour)
    {
        const double scale = shown->contentScale();
        const auto& bitmap = *picture.bitmap();
        int total = 0, other = 0;
        for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); y += 2) {
            for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); x += 2) {
                if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
                    continue;
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
                ++total;
                other += pixel != colour;
            }
        }
        return total ? double(other) / total : -1;
    }

    std::unique_ptr<platform::gtk::DesktopBackend> backend;
    std::shared_ptr<LumorandeAppDelegate> appDelegate;
    std::shared_ptr<platform::Window> window;
    platform::gtk::WindowGtk* shown { nullptr };
    // The main screen the window shows, for the journeys that ask its features.
    std::unique_ptr<testsupport::MainScreenUnderTest> screen;
    std::unique_ptr<testsupport::PageReports> pageReports;
};

}
