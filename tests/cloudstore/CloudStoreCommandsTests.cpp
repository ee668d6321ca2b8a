/*
 * Runs the main screen's cloud store commands against a loopback TLS server and checks what each
 * run leaves behind. Each test builds a Commands fixture, which points the service's hosts at the
 * server, gives the editor a title and text, and then drives toCloudStore, unlinkCloudStore and
 * handOverURL. The checks read the addresses the environment recorded as opened, its log lines,
 * the requests the server received, the activity indicator, visible alerts and shown toasts.
 * Uploads are awaited with runUntil, and pending links and toasts are moved along with
 * env.time.advance.
 */
#include "CloudStoreTestSupport.h"

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "cloudstore/CloudStoreCommands.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cloudstoretest;
using mainscreentest::StartUpEnvironment;
using peers::Answer;
using peers::OriginServer;

namespace {

// Gives the loopback server the shared localhost certificate so it answers over TLS; serveFrom
// adds the matching authority file to the client settings.
OriginServer::Options commandsServerTlsOptions()
{
    OriginServer::Options options;
    options.tls = peers::TestCertificates::shared().localhost();
    return options;
}

// The main screen built as the interface makes it, with the cloud store's hosts on a
// loopback TLS server.
struct Commands {
    // The hosts are set before the screen is emplaced, so the screen starts with them in place.
    // The title "Notes" is why the upload routes below end in /Notes.txt.
    Commands()
    {
        cloud.serveFrom(server);
        screen.emplace();
        screen->documentEditor().titleField()->setText("Notes");
        screen->documentEditor().textView()->setText("my words");
    }

    // The first link() must return false, because it only starts a link. The return is then
    // handled by the session directly, not through the screen, so no upload is waiting on it.
    void link()
    {
        EXPECT_FALSE(CSSession::sharedSession()->link());
        ASSERT_TRUE(CSSession::sharedSession()->handleOpenURL(serviceReturn()));
    }

    // The return for token "tok", secret "sec" and uid "9", carrying the state of the connect page
    // the last opened address led to.
    std::string serviceReturn() { return cloud.serviceReturn("tok", "sec", "9"); }

    // Each shown toast's notification description, in the order shownButtons gives them.
    std::vector<std::string> toasts() const
    {
        std::vector<std::string> texts;
        for (const auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }

    // Members are built in declaration order: the start-up environment and cloud settings come
    // first, then the server opens its port. On destruction the screen goes first.
    StartUpEnvironment env;
    CloudStoreEnvironment cloud;
    OriginServer server { commandsServerTlsOptions() };
    // Held in an optional so it is built only in the constructor body, after serveFrom.
    std::optional<testsupport::MainScreenUnderTest> screen;
};

}

TEST(CloudStoreCommands, WithoutAnAccountTheCommandLinksAndTheReturnUploadsTheSavedDocument)
{
    Commands c;
    c.server.route("/1/files_put/sandbox/Notes.txt", Answer::text(R"({"path": "/Notes.txt", "rev": "1"})"));
    // With no account linked, the command saves the document locally, starts a link and sends
    // nothing.
    c.screen->cloudStoreCommands().toCloudStore();

    EXPECT_EQ(
        platform::FileManager::readText(platform::path::appendingPathComponent(platform::Folders::documents(), "Notes.txt")).valueOr(""),
        "my words");
    ASSERT_EQ(c.cloud.opened.size(), 1u);
    // rfind with position 0 is a prefix test: the page the opened loopback address redirects to
    // must begin with the connect URL, the app key and "s=".
    EXPECT_EQ(c.cloud.lastConnectPage().rfind("https://www.cloudstore.test/1/connect?k=q7tnw2hd0zr8kbe&s=", 0), 0u);
    EXPECT_FALSE(SHRActivityIndicator::currentIndicator().isShown());
    EXPECT_EQ(c.server.requestCount(), 0u);

    // Handing the return to the screen, not the session, is what lets the waiting upload run.
    EXPECT_TRUE(c.screen->handOverURL(c.serviceReturn()));
    EXPECT_TRUE(c.cloud.logged("App linked successfully!"));
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().message(), "Saving to CloudStore");
    // After "Saving to CloudStore" the indicator must reach "Saved!" with a check mark in its
    // centre label.
    ASSERT_TRUE(runUntil([&] { return SHRActivityIndicator::currentIndicator().message() == "Saved!"; }));
    ASSERT_TRUE(SHRActivityIndicator::currentIndicator().centerMessageLabel());
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().centerMessageLabel()->text(), "\u2713");
    ASSERT_EQ(c.server.requestCount(), 1u);
    EXPECT_EQ(c.server.requests().front().body, "my words");
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());

    // Linked now: the command uploads at once, and the document as it stands.
    c.screen->documentEditor().textView()->setText("more words");
    c.screen->cloudStoreCommands().toCloudStore();
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().message(), "Saving to CloudStore");
    ASSERT_TRUE(runUntil([&] { return c.server.requestCount() == 2 && SHRActivityIndicator::currentIndicator().message() == "Saved!"; }));
    EXPECT_EQ(c.server.requests().back().body, "more words");
    // Still one opened address, because a linked account makes the command upload without starting
    // a new link.
    EXPECT_EQ(c.cloud.opened.size(), 1u);
}

TEST(CloudStoreCommands, AFailedUploadLeavesNoSpinnerAndShowsTheAlertWithOneCloseButton)
{
    struct Case {
        const char* name;
        std::string title;
        std::size_t requests;
    };
    // A refusing server gets one request, while a title containing "../" ends before any request
    // is sent. Both must end in the same alert.
    const Case cases[] = {
        { "the service refuses", "Notes", 1 },
        { "a title that leaves the documents folder", "../Notes", 0 },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Commands c;
        // Every case routes the upload to a 500 answer, so the first case fails at the service.
        c.server.route("/1/files_put/sandbox/Notes.txt", Answer::statusOnly(500, R"({"error": "busy"})"));
        c.link();
        c.screen->documentEditor().titleField()->setText(k.title);
        c.screen->cloudStoreCommands().toCloudStore();
        ASSERT_TRUE(runUntil([] { return !platform::AlertView::visibleAlerts().empty(); }));

        EXPECT_FALSE(SHRActivityIndicator::currentIndicator().isShown());
        auto alert = platform::AlertView::visibleAlerts().front();
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), "There was an error while uploading to CloudStore!");
        ASSERT_EQ(alert->numberOfButtons(), 1u);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Close");
        // The alert's only button is tapped before the request count is checked.
        alert->tapButton(0);
        EXPECT_EQ(c.server.requestCount(), k.requests);
    }
}

TEST(CloudStoreCommands, UnlinkingTwiceSaysUnlinkedAndThenAlreadyUnlinked)
{
    Commands c;
    c.link();
    c.screen->cloudStoreCommands().unlinkCloudStore();
    // The clock moves one second after each unlink. The second call finds nothing linked and must
    // say "Already Unlinked!" after "CloudStore Unlinked!".
    c.env.time.advance(1);
    c.screen->cloudStoreCommands().unlinkCloudStore();
    c.env.time.advance(1);

    EXPECT_FALSE(CSSession::sharedSession()->isLinked());
    EXPECT_FALSE(CSSession::sharedSession()->savedCredentials());
    EXPECT_EQ(c.toasts(), (std::vector<std::string> { "CloudStore Unlinked!", "Already Unlinked!" }));
}

// Only the return of the link the command started uploads: a cancel, or a return that
// another program sends while an account is linked, sends nothing.
TEST(CloudStoreCommands, OnlyTheCompletionOfTheCommandsOwnLinkUploads)
{
    Commands c;
    c.server.route("/1/files_put/sandbox/Notes.txt", Answer::text(R"({"path": "/Notes.txt", "rev": "1"})"));
    c.link();
    // The app's return scheme, built from the app key.
    const std::string prefix = std::string("cs-") + kAppKey + "://1/";
    // A cancel with the live state, the return link() already consumed, and a connect with no
    // state. The screen accepts all three, yet none of them uploads.
    for (const std::string& url : { prefix + "cancelled?state=" + c.cloud.lastLinkState(), c.serviceReturn(),
             prefix + "connect?oauth_token=x&oauth_token_secret=y&uid=9" })
        EXPECT_TRUE(c.screen->handOverURL(url));
    c.env.time.advance(1);
    EXPECT_FALSE(SHRActivityIndicator::currentIndicator().isShown());
    EXPECT_EQ(c.server.requestCount(), 0u);

    // A link nobody started for an upload uploads nothing when it completes.
    CSSession::sharedSession()->unlinkAll();
    EXPECT_FALSE(CSSession::sharedSession()->link());
    EXPECT_TRUE(c.screen->handOverURL(c.serviceReturn()));
    c.env.time.advance(1);
    EXPECT_TRUE(CSSession::sharedSession()->isLinked());
    EXPECT_FALSE(SHRActivityIndicator::currentIndicator().isShown());
    EXPECT_EQ(c.server.requestCount(), 0u);
}

// While the command's link waits, a return that any process or page opens on the scheme
// with its own account completes nothing, and after ten minutes neither does the
// service's: no account is linked and the document goes nowhere.
TEST(CloudStoreCommands, AForeignOrLateReturnLinksNothingAndUploadsNothing)
{
    Commands c;
    c.server.route("/1/files_put/sandbox/Notes.txt", Answer::text(R"({"path": "/Notes.txt", "rev": "1"})"));
    c.screen->cloudStoreCommands().toCloudStore();
    const std::string prefix = std::string("cs-") + kAppKey + "://1/";
    // Two connects with a foreign account, one without a state and one with a state this link was
    // never given.
    for (const std::string& url : { prefix + "connect?oauth_token=evil&oauth_token_secret=evil&uid=666",
             prefix + "connect?oauth_token=evil&oauth_token_secret=evil&uid=666&state=00000000000000000000000000000000" })
        EXPECT_TRUE(c.screen->handOverURL(url));
    // Moving past kPendingLinkLifetime ends the pending link, so even the service's own return
    // afterwards links nothing.
    c.env.time.advance(CSSession::kPendingLinkLifetime + 1);
    EXPECT_TRUE(c.screen->handOverURL(c.serviceReturn()));
    c.env.time.advance(1);
    EXPECT_FALSE(CSSession::sharedSession()->isLinked());
    EXPECT_FALSE(c.cloud.logged("App linked successfully!"));
    EXPECT_FALSE(SHRActivityIndicator::currentIndicator().isShown());
    EXPECT_EQ(c.server.requestCount(), 0u);
}

// After another account is linked, uploads go out signed for that account.
TEST(CloudStoreCommands, AfterLinkingAnotherAccountUploadsUseIt)
{
    Commands c;
    c.server.route("/1/files_put/sandbox/Notes.txt", Answer::text(R"({"path": "/Notes.txt", "rev": "1"})"));
    c.link();
    c.screen->cloudStoreCommands().toCloudStore();
    ASSERT_TRUE(runUntil([&] { return c.server.requestCount() == 1 && SHRActivityIndicator::currentIndicator().message() == "Saved!"; }));

    // Unlinking and then running the command starts a new link. The return for the "other" account
    // completes it and carries out the second upload.
    c.screen->cloudStoreCommands().unlinkCloudStore();
    c.screen->cloudStoreCommands().toCloudStore();
    EXPECT_TRUE(c.screen->handOverURL(c.cloud.serviceReturn("other", "sec2", "10")));
    ASSERT_TRUE(runUntil([&] { return c.server.requestCount() == 2 && SHRActivityIndicator::currentIndicator().message() == "Saved!"; }));
    // The second upload's target must carry the new account's token; the message streams the
    // target when the check fails.
    EXPECT_NE(c.server.requests().back().target.find("oauth_token=other"), std::string::npos) << c.server.requests().back().target;
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST(CloudStoreCommands, ALinkThatCannotStartSaysWhy)
{
    Commands c;
    // A web host other than the service's connect page means the link cannot start.
    platform::Settings::set(kCSWebHostSetting, "www.cloudstore.example");
    c.screen->cloudStoreCommands().toCloudStore();
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    auto alert = platform::AlertView::visibleAlerts().front();
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "CloudStore cannot be linked: the setting cloudstore.web_host does not name the service's connect page.");
    alert->tapButton(0);
    // No address was opened, because the link never started.
    EXPECT_TRUE(c.cloud.opened.empty());
}
