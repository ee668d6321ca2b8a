/*
 * Tests the HTTP client's login dialog as it appears over a window. The fixture builds on the
 * client test base and adds a screen-sized key window whose root controller accepts every
 * orientation. present() starts a request that meets either a Basic challenge from a local origin
 * server or a local proxy that wants credentials, then serves the main loop until a dialog is
 * current. TearDown cancels any dialog still up, lets the loop settle, and restores portrait, the
 * tablet idiom and the application state before the base teardown runs. The tests check the form's
 * text, layout and painting, and on a phone its keyboard insets, rotation and orientation notices.
 */
#include "HttpTestSupport.h"

#include "httpui/NetAuthenticationDialog.h"
#include "peers/ProxyServer.h"
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace httptest;
using namespace platform;

namespace {

// A window with a root controller that turns every way, as the main screen does, and a
// request that waits for the dialog's answer.
class NetAuthenticationDialogTest : public HTTPClientTest {
protected:
    class Root : public ViewController {
    public:
        // Accepting every orientation is what lets the rotation in the phone test take effect.
        bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    };

    void SetUp() override
    {
        HTTPClientTest::SetUp();
        m_window = Window::create();
        m_window->setFrame(Screen::main().bounds());
        m_root = std::make_shared<Root>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A dialog left up by a failed assertion is cancelled so that the next test starts with
        // none.
        if (auto dialog = NetAuthenticationDialog::currentDialog())
            dialog->cancelAuthenticationFromDialog();
        nettest::settle(0.5);
        // Undoes the landscape rotation and phone idiom that the phone test sets.
        Application::shared().rotateTo(InterfaceOrientation::Portrait);
        Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
        Application::shared().reset();
        HTTPClientTest::TearDown();
    }

    // A challenge from the origin (Basic) or from the proxy that finds no credentials.
    std::shared_ptr<NetAuthenticationDialog> present(NetAuthenticationState needed)
    {
        // The origin answers every request with a Basic challenge for the realm "Members".
        m_origin.setHandler([](const peers::RecordedRequest&) { return peers::Answer::basicChallenge("Members"); });
        auto request = NetHTTPRequest::requestWithURL(url(m_origin.url("/song.mp3")));
        if (needed == NetAuthenticationState::Proxy) {
            // The request goes through the local proxy, which requires "user:pw". The request
            // carries no credentials, so the proxy's challenge reaches the dialog.
            request->setProxyHost(std::string("127.0.0.1"));
            request->setProxyPort(m_proxy.port());
        } else {
            // Only the origin case turns on the request's own dialog flag. The proxy branch leaves
            // it unset.
            request->setShouldPresentAuthenticationDialog(true);
        }
        request->startAsynchronous();
        // The requests are kept alive for the whole test so that they can still answer the dialog.
        m_requests.push_back(request);
        // Null if no dialog becomes current within runUntil's default wait.
        if (!nettest::runUntil([] { return NetAuthenticationDialog::currentDialog() != nullptr; }))
            return nullptr;
        return NetAuthenticationDialog::currentDialog();
    }

    peers::OriginServer m_origin;
    peers::ProxyServer m_proxy { peers::ProxyServer::Options { std::string("user:pw"), std::nullopt } };
    std::vector<std::shared_ptr<NetHTTPRequest>> m_requests;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<Root> m_root;
};

}

TEST_F(NetAuthenticationDialogTest, FormShowsInTheWindowWithItsPromptFieldsAndButtons)
{
    struct Case {
        NetAuthenticationState needed;
        const char* prompt;
        const char* title;
    };
    // Both cases show the same host as the title; only the prompt differs between server and
    // proxy.
    const Case cases[] = {
        { NetAuthenticationState::Server, "Login to this secure server.", "127.0.0.1" },
        { NetAuthenticationState::Proxy, "Login to this secure proxy server.", "127.0.0.1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        auto dialog = present(c.needed);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->view()->window(), m_window);
        EXPECT_EQ(dialog->prompt(), c.prompt);
        EXPECT_EQ(dialog->navigationTitle(), c.title);
        auto bar = dialog->navigationBar();
        std::vector<std::string> texts;
        // Only visible labels are collected, in the bar's subview order: the prompt first, then
        // the title.
        for (const auto& view : bar->subviews()) {
            if (auto label = std::dynamic_pointer_cast<Label>(view); label && !label->isHidden())
                texts.push_back(label->text());
        }
        EXPECT_EQ(texts, (std::vector<std::string> { c.prompt, c.title }));
        EXPECT_EQ(dialog->cancelButton()->titleForState(ControlStateNormal), "Cancel");
        EXPECT_EQ(dialog->loginButton()->titleForState(ControlStateNormal), "Login");
        // In portrait the bar is 74 points high, and the table starts directly below it.
        EXPECT_EQ(bar->frame().height(), 74);
        EXPECT_EQ(dialog->tableView()->frame().minY(), 74);
        EXPECT_EQ(dialog->usernameField()->placeholder(), "User");
        EXPECT_TRUE(dialog->passwordField()->isSecureTextEntry());
        EXPECT_TRUE(dialog->usernameField()->isFirstResponder());

        // Painted over the main screen: the bar's colour at its top, a field's white below.
        auto image = ViewRenderer::renderImage(*m_window);
        Point barTop = bar->convertPointToView(Point { 2, 2 }, m_window.get());
        auto barPixel = image->bitmap()->pixelAt(static_cast<int>(barTop.x), static_cast<int>(barTop.y));
        EXPECT_LT(barPixel.r, barPixel.b);
        Point field = dialog->usernameField()->convertPointToView(Point { 2, 2 }, m_window.get());
        auto fieldPixel = image->bitmap()->pixelAt(static_cast<int>(field.x), static_cast<int>(field.y));
        EXPECT_EQ(fieldPixel.r, 255);

        dialog->cancelAuthenticationFromDialog();
        // Each case waits until the dialog is gone so that the next present() sees only its own
        // dialog.
        ASSERT_TRUE(nettest::runUntil([] { return !NetAuthenticationDialog::currentDialog(); }));
    }
}

TEST_F(NetAuthenticationDialogTest, PhoneFormFollowsTheKeyboardAndTheRotation)
{
    // The idiom is switched before present() so that the dialog is built as the phone form.
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    auto dialog = present(NetAuthenticationState::Server);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Device::current().isGeneratingDeviceOrientationNotifications());

    // When the keyboard will show, the table's bottom content and indicator insets take the
    // keyboard's full height.
    KeyboardNotifications::postWillShow();
    const double keyboard = KeyboardNotifications::shownFrame().height();
    ASSERT_GT(keyboard, 0);
    EXPECT_EQ(dialog->tableView()->contentInset().bottom, keyboard);
    EXPECT_EQ(dialog->tableView()->scrollIndicatorInsets().bottom, keyboard);

    // Landscape has no prompt line; the form is turned a quarter and given the frame
    // with its sides swapped.
    ASSERT_TRUE(Application::shared().rotateTo(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(dialog->prompt(), "");
    EXPECT_EQ(dialog->navigationBar()->frame().height(), 44);
    const Rect application = Screen::main().applicationFrame();
    EXPECT_NEAR(dialog->view()->transform().b, 1, 1e-9);
    EXPECT_EQ(dialog->view()->bounds().size, (Size { application.height(), application.width() }));
    // Back in portrait the prompt returns and the transform is no longer turned.
    ASSERT_TRUE(Application::shared().rotateTo(InterfaceOrientation::Portrait));
    EXPECT_EQ(dialog->prompt(), "Login to this secure server.");
    EXPECT_NEAR(dialog->view()->transform().b, 0, 1e-9);

    // The dialog switched the orientation notices on, and switches them off as it goes.
    dialog->cancelAuthenticationFromDialog();
    // The local reference is dropped so that this test does not keep the dialog alive after it is
    // cancelled.
    dialog.reset();
    ASSERT_TRUE(nettest::runUntil([] { return !NetAuthenticationDialog::currentDialog(); }));
    // The loop settles after the dialog goes, before the orientation notices are checked as
    // switched off.
    nettest::settle(0.1);
    EXPECT_FALSE(Device::current().isGeneratingDeviceOrientationNotifications());
}
