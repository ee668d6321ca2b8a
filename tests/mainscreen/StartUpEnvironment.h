#pragma once

// A clean start for each main screen test: empty documents and configuration folders (so
// the first run is a first run), fresh shared objects (pop-up manager, analytics session,
// activity display, cloud store session, application), the device idiom asked for, fake
// reachability monitors, a scripted web for the panes, and the virtual clock. The mail
// transport a test installed, what it copied and the handler it gave addresses go with it.

#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"
#include "mainscreen/ToastManager.h"

#include "analytics/AnalyticsSession.h"
#include "cloudstore/CSSession.h"
#include "sharing/SHRActivityIndicator.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/net/FakeReachabilityMonitor.h"
#include "platform/services/MailTransport.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

class LumorandeViewController;

namespace mainscreentest {

inline void emptyFolder(const std::string& folder)
{
    (void)platform::FileManager::removeItem(folder);
    (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
}

class StartUpEnvironment {
public:
    explicit StartUpEnvironment(platform::DeviceIdiom idiom = platform::DeviceIdiom::Tablet)
    {
        platform::DeviceInfo::setIdiom(idiom);
        platform::Device::current().reset();
        platform::Screen::main().reset();
        platform::Application::shared().reset();
        emptyFolder(platform::Folders::documents());
        emptyFolder(platform::Folders::configuration());
        testsupport::writeTestUserSettings();
        platform::UserDefaults::resetStandard();
        platform::Settings::reset();
        platform::MenuController::shared().setMenuItems({});
        ToastManager::resetSharedManager();
        AnalyticsSession::resetSharedAnalyticsSession();
        SHRActivityIndicator::resetCurrentIndicator();
        CSSession::setSharedSession(nullptr);
        platform::net::FakeReachabilityMonitor::install();
        m_webInstallation = world->install();
        platform::setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }

    ~StartUpEnvironment()
    {
        platform::setLogSink({});
        m_webInstallation.reset();
        platform::net::FakeReachabilityMonitor::uninstall();
        platform::Application::shared().reset();
        platform::Device::current().reset();
        platform::Screen::main().reset();
        platform::DeviceInfo::reset();
        // Installed by the test, or by a fixture made before this one.
        platform::MailTransport::install(nullptr);
        platform::Pasteboard::general().setItems({});
        // A handler a test set may hold its locals.
        platform::URLOpener::setHandler({});
    }

    // A controller built the way the interface makes it, its view loaded (viewDidLoad run).
    // The test that builds it includes the controller's header.
    template<typename Controller = LumorandeViewController>
    std::shared_ptr<Controller> buildController()
    {
        auto controller = std::make_shared<Controller>();
        controller->view();
        return controller;
    }

    bool logged(const std::string& fragment) const
    {
        for (auto& line : log) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    testsupport::VirtualTime time;
    std::shared_ptr<platform::headless::WebViewWorld> world { std::make_shared<platform::headless::WebViewWorld>() };
    std::vector<std::string> log;

private:
    std::unique_ptr<platform::headless::WebViewWorld::Installation> m_webInstallation;
};

}
