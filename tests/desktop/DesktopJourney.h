#pragma once

// The whole application in a real window on the test's X server: a fresh home, the main
// interface loaded and launched with the desktop backend, the splash gone. Journeys drive
// it with the real mouse and keyboard (XTest) and look at what GTK shows.

#include "support/gui/GuiTestSupport.h"
#include "support/gui/XTestInput.h"

#include "LayoutCheck.h"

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
#include "platform/ui/Device.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace journey {

inline constexpr double kWait = 30;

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

    bool waitFor(const std::function<bool()>& done, double seconds = kWait) { return backend->runLoop().runUntil(done, seconds); }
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

}
