/*
 * A gtest fixture that gives each sharing test a fresh world. It resets the application, the user
 * defaults and the caches folder, installs an empty in-memory keychain and a fake reachability
 * monitor that reports the network as up, clears the sharing helper and the activity indicator,
 * builds a key window with a root controller and installs a recording mail transport that can
 * send. Helpers let a test take the network down, make keychain writes fail or block the offline
 * queue. TearDown clears the indicator and the helper and dismisses any alert still on screen, so
 * nothing carries into the next test.
 */
#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeReachabilityMonitor.h"
#include "platform/security/EncryptedFileKeychainStore.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainStore.h"
#include "platform/services/MailTransport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace sharingtest {

// A key window with a root controller, an empty keychain and defaults, and a network that
// is up unless a test takes it down.
class SharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Application::shared().reset();
        platform::UserDefaults::resetStandard();
        (void)platform::FileManager::removeItem(platform::Folders::caches());
        // A fresh store means no login from an earlier test makes a sharer authorized.
        platform::Keychain::installStore(std::make_shared<platform::MemoryKeychainStore>());
        platform::net::FakeReachabilityMonitor::install();
        setConnected(true);
        SHR::resetCurrentHelper();
        SHRActivityIndicator::resetCurrentIndicator();
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
        root = std::make_shared<platform::ViewController>();
        window->addSubview(root->view());
        window->makeKeyAndVisible();
        SHR::setRootViewController(root);
        mail = std::make_shared<platform::RecordingMailTransport>();
        // Mail can be sent, and the transport is kept in `mail` so tests can read sentMessages.
        mail->setCanSend(true);
        platform::MailTransport::install(mail);
    }

    void TearDown() override
    {
        SHRActivityIndicator::resetCurrentIndicator();
        SHR::resetCurrentHelper();
        for (auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        platform::net::FakeReachabilityMonitor::uninstall();
        platform::Application::shared().reset();
    }

    // A real keychain file store whose folder cannot be made: every write fails.
    static void installUnwritableKeychain()
    {
        // The store is pointed at a path that holds a plain file. It cannot create its folder
        // there, so every login write fails.
        std::string blocked = platform::Folders::configuration() + "/keychain-blocked";
        ASSERT_TRUE(platform::FileManager::createDirectory(platform::Folders::configuration(), platform::Intermediates::Create).ok());
        ASSERT_TRUE(platform::FileManager::writeText(blocked, "a file, not a folder").ok());
        platform::Keychain::installStore(std::make_shared<platform::EncryptedFileKeychainStore>(blocked));
    }

    // A file where the offline queue's folder belongs: nothing can be queued.
    static void blockOfflineQueue()
    {
        ASSERT_TRUE(platform::FileManager::createDirectory(platform::Folders::caches(), platform::Intermediates::Create).ok());
        // The file takes the queue folder's place under caches/SHR, so queueing cannot create it.
        ASSERT_TRUE(platform::FileManager::writeText(platform::Folders::caches() + "/SHR", "in the way").ok());
    }

    static void setConnected(bool connected)
    {
        // Sets the default route's flags to one value for up and zero for down. The sharing code
        // reads these flags to decide whether it is online.
        platform::net::FakeReachabilityMonitor::setFlags(platform::net::ReachabilityTarget::Kind::DefaultRoute,
            connected ? std::optional<std::uint32_t>(2) : std::optional<std::uint32_t>(0));
    }

    // Virtual time that the tests advance explicitly to let screens appear, transitions end and
    // indicators fade.
    testsupport::VirtualTime time;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::RecordingMailTransport> mail;
};

}
