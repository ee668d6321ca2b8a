#pragma once

// The whole application in a real window on the test's X server: a fresh home, the main
// interface loaded and launched with the desktop backend, the splash gone. Journeys drive
// it with the real mouse and keyboard (XTest) and look at what GTK shows.

#include "support/gui/GuiTestSupport.h"
#include "support/gui/XTestInput.h"

#include "LayoutCheck.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/MainInterface.h"
#include "mainscreen/ToastManager.h"

#include "analytics/AnalyticsSession.h"
#include "cloudstore/CSSession.h"
#include "sharing/SHRActivityIndicator.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

class DesktopJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        platform::Device::current().reset();
        platform::Screen::main().reset();
        platform::Application::shared().reset();
        (void)platform::FileManager::removeItem(platform::Folders::documents());
        (void)platform::FileManager::createDirectory(platform::Folders::documents(), platform::Intermediates::Create);
        platform::UserDefaults::resetStandard();
        platform::Settings::reset();
        platform::MenuController::shared().setMenuItems({});
        ToastManager::resetSharedManager();
        AnalyticsSession::resetSharedAnalyticsSession();
        SHRActivityIndicator::resetCurrentIndicator();
        CSSession::setSharedSession(nullptr);

        AnimationClock::install();
        backend = std::make_unique<platform::gtk::DesktopBackend>();
        auto delegate = mainscreen::loadMainInterface();
        ASSERT_TRUE(delegate.ok()) << delegate.error().localizedDescription();
        appDelegate = delegate.value();
        platform::Application::shared().launch();
        window = platform::Application::shared().keyWindow();
        ASSERT_TRUE(window);
        shown = &backend->show(window);
        controller = appDelegate->viewController();
        ASSERT_TRUE(controller);
        ASSERT_TRUE(waitFor([&] { return !controller->modalViewController() && shown->framesDrawn() > 0 && shown->x11Window() != 0; }))
            << "the splash goes and the window shows";
    }

    void TearDown() override
    {
        // A failing journey keeps the window's picture for CI to keep.
        if (HasFailure() && shown)
            keepWindowPicture("");
        controller.reset();
        appDelegate.reset();
        window.reset();
        platform::Application::shared().reset();
        backend.reset();
        platform::Device::current().reset();
        AnimationClock::uninstall();
    }

    // The window's picture in the artifacts folder, named after the test and `suffix`.
    void keepWindowPicture(const std::string& suffix)
    {
        auto picture = shown->capture();
        if (!picture)
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string folder = TELLORA_ARTIFACTS_DIR;
        (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
        std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return ch == ' ' || ch == '/' || ch == '\'' || ch == '\\'; }, '-');
        if (auto png = picture->pngData(); png.ok())
            (void)platform::FileManager::writeData(folder + "/" + name + ".png", png.value());
    }

    // Some conditions come true with time alone (an animation has ended), with no event
    // to wake the loop: a tick every 50 ms has it look again.
    bool waitFor(const std::function<bool()>& done, double seconds = kWait)
    {
        const guint tick = g_timeout_add(
            50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        const bool met = backend->runLoop().runUntil(done, seconds);
        g_source_remove(tick);
        return met;
    }
    void pause(double seconds)
    {
        backend->runLoop().runUntil([] { return false; }, seconds);
    }

    // After a step: once its animations have run out, the window shows every control whole
    // and nothing lies over the open document or the focused pane's bar but a pop-up.
    void expectSoundLayout(const std::string& step)
    {
        // Two turns of the run loop at least: what a step sends on the next turn has run.
        auto turned = std::make_shared<bool>(false);
        platform::Animation::afterDuration(0, [turned] { platform::Animation::afterDuration(0, [turned] { *turned = true; }); });
        EXPECT_TRUE(waitFor([&] { return *turned && AnimationClock::settled(); })) << step << ": the animations end";
        shown->update();
        const auto faults = LayoutCheck(*controller, *window).faults();
        for (const auto& fault : faults)
            ADD_FAILURE() << "after " << step << ": " << fault;
        if (!faults.empty())
            keepWindowPicture("." + step);
    }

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
    void chooseHaloItem(const std::string& name)
    {
        ASSERT_TRUE(waitFor([&] { return controller->halo().isMenuVisible(); }, 15)) << "the halo opens";
        std::shared_ptr<HaloMenuButton> item;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& button : controller->halo().menu()->currentMenuButtons()) {
                const auto& entry = button->menuItem();
                if (entry && (holds(*entry, "title", name) || holds(*entry, "icon", name)) && button->alpha() > 0.9)
                    item = button;
            }
            return item != nullptr;
        })) << "the halo offers "
            << name;
        clickOn(*item);
    }

    // The pane the person is looking at, with its page loaded from `url`.
    PaneState& loadIntoCurrentPane(const std::string& url)
    {
        PaneState* state = controller->pane(controller->shell.currentLumorandeViewId);
        return loadIntoPane(state ? controller->shell.currentLumorandeViewId : 1, url);
    }

    PaneState& loadIntoPane(int number, const std::string& url)
    {
        PaneState* state = controller->pane(number);
        auto& web = *state->webView;
        web.loadRequest(platform::net::URLRequest(*platform::net::URL::parse(url)));
        EXPECT_TRUE(waitFor([&] { return !web.isLoading() && web.request() && web.request()->url().absoluteString() == url; }));
        return *state;
    }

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
    std::shared_ptr<LumorandeViewController> controller;
};

}
