#pragma once

// What the web-service sharer tests share: the sharing fixture with the test authority
// trusted (the peers serve TLS), a scripted web for the OAuth web view, a recorder of the
// four share notifications, and helpers that drive the login and share forms as a person
// would and serve the run loop until something happened, bounded in real time.

#include "SharingTestSupport.h"

#include "peers/OriginServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/net/TLSSettings.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRNavigationController.h"
#include "sharing/SHRSharer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sharingtest {

// A small picture of one colour.
inline std::shared_ptr<platform::Image> picture(double width, double height)
{
    auto context = platform::BitmapContext::createForImage({ width, height });
    context->setFillColor(platform::Color::rgb(0.2, 0.4, 0.8));
    context->fillRect(platform::Rect(0, 0, width, height));
    return context->makeUIImage();
}

struct ShareRecorder {
    ShareRecorder()
    {
        for (const char* name : { kSHRSendDidStartNotification, kSHRSendDidFinish, kSHRSendDidFailWithError, kSHRSendDidCancel })
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const platform::Notification&) { names.push_back(name); }));
    }
    bool ended() const
    {
        for (auto& name : names) {
            if (name == kSHRSendDidFinish || name == kSHRSendDidFailWithError || name == kSHRSendDidCancel)
                return true;
        }
        return false;
    }
    std::vector<platform::ObserverToken> tokens;
    std::vector<std::string> names;
};

class ServiceSharingTest : public SharingTest {
protected:
    void SetUp() override
    {
        // Choices such as auto share stay in the defaults file: each test starts without.
        (void)platform::FileManager::removeItem(platform::UserDefaults::standard().path());
        SharingTest::SetUp();
        platform::Settings::set(platform::net::kExtraCAFileSetting, peers::TestCertificates::shared().authorityFile());
        webInstallation = world->install();
    }

    void TearDown() override
    {
        // Every screen goes and every transition ends here, so that nothing of this test
        // reaches the next one through the run loop.
        for (auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        settleUntil([] { return !SHR::currentHelper().currentView() && !SHR::currentHelper().isDismissingView(); }, 5);
        time.advance(1.0);
        webInstallation.reset();
        SharingTest::TearDown();
        platform::Settings::reset();
    }

    static void set(const std::string& key, const std::string& value) { platform::Settings::set(key, value); }

    // Serves the main run loop, and moves the virtual clock on while nothing arrives, so
    // that screen transitions end too; at most `realSeconds` of real time.
    static bool settleUntil(const std::function<bool()>& done, double realSeconds = 15)
    {
        auto loop = platform::RunLoop::main();
        const double start = platform::MonotonicClock().now();
        while (!done()) {
            if (platform::MonotonicClock().now() - start > realSeconds)
                return false;
            loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 0.005, true);
            if (!done())
                loop->advance(0.05);
        }
        return true;
    }

    // The form on top of the sharing screen now shown, if any.
    static std::shared_ptr<SHRFormController> shownForm()
    {
        auto navigation = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
        return navigation ? std::dynamic_pointer_cast<SHRFormController>(navigation->topViewController()) : nullptr;
    }
    static std::shared_ptr<SHRFormController> shownLoginForm()
    {
        auto form = shownForm();
        return form && form->title() == "Login" ? form : nullptr;
    }

    // Types a value into the field with this key (a switch turns on for "1").
    static void fill(SHRFormController& form, std::size_t section, const std::string& key, const std::string& value)
    {
        auto& rows = form.sections().at(section).rows;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].key != key)
                continue;
            auto cell = form.tableView_cellForRowAtIndexPath(section, row);
            if (rows[row].type == SHRFormFieldType::Switch)
                cell->toggle()->setOn(value == "1");
            else
                cell->getTextField()->setText(value);
            return;
        }
        ADD_FAILURE() << "no field " << key;
    }

    static std::vector<std::string> alertMessages()
    {
        std::vector<std::string> messages;
        for (auto& alert : platform::AlertView::visibleAlerts())
            messages.push_back(alert->title() + ": " + alert->message());
        return messages;
    }

    // A port where nothing listens any more: connections to it are refused.
    static int closedPort()
    {
        peers::OriginServer server;
        int port = server.port();
        server.stop();
        return port;
    }

    std::shared_ptr<platform::headless::WebViewWorld> world { platform::headless::WebViewWorld::create() };
    std::unique_ptr<platform::headless::WebViewWorld::Installation> webInstallation;
    ShareRecorder recorder;
};

}
