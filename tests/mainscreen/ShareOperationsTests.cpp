/*
 * Exercises the main screen's sharing commands end to end through a MainScreenUnderTest: mails
 * opened from the halo menu, share pages loaded into a pane next to the current one, and the share
 * sheet. The fixture installs a recording mail transport, resets the sharing helper, builds the
 * screen on virtual time and marks it connected with pane 1 current. Its helpers load pages, press
 * halo commands, fetch the open composer and finish mails. Each test then checks the composer's
 * message, the requests made by the panes' web view doubles, the pasteboard and the newest toast.
 */
#include "StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"
#include "support/TestSupport.h"

#include "browser/CommandSheet.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Curtains.h"
#include "mainscreen/Halo.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/Sharing.h"
#include "mainscreen/ToastNotification.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"

#include "platform/foundation/Settings.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace platform;
using headless::WebViewDouble;
using mainscreentest::StartUpEnvironment;
using testsupport::MainScreenUnderTest;

namespace {

// What the screen says when a page needs the network and there is none.
constexpr const char* kNoInternetToast = "Not connected to the Internet.";

// Reads the description of the most recently shown toast button. It returns an empty string when
// no toast is shown, so a failed comparison prints plainly instead of dereferencing nothing.
std::string lastShareToast()
{
    auto shown = ToastManager::sharedManager().shownButtons();
    return shown.empty() ? std::string() : shown.back()->notification()->description();
}

class ShareOperationsTest : public ::testing::Test {
protected:
    // The transport is installed and allowed to send before anything can open a composer. Tests
    // that turn sending off do it through this same object.
    void SetUp() override
    {
        mail = std::make_shared<RecordingMailTransport>();
        mail->setCanSend(true);
        MailTransport::install(mail);
        SHR::resetCurrentHelper();
        screen = std::make_unique<MainScreenUnderTest>();
        // The clock moves five seconds before the session flags are set, so any start-up work
        // queued on the virtual clock has run first.
        env.time.advance(5);
        c().sessionLifeCycle().setBootingLumorande(false);
        c().networkMonitor().setConnected(true);
        c().webPanes().setCurrentLumorandeViewId(1);
        // Sharing is given the screen's own view controller as its root, so share sheets appear
        // over the main view.
        SHR::setRootViewController(screen->view()->viewController());
    }

    // Each leftover sheet is closed without animation as if cancelled (index -1), and the shared
    // helper is cleared, so the static visible-sheet list and helper state do not leak into the
    // next test.
    void TearDown() override
    {
        for (auto& sheet : ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(-1, false);
        SHR::resetCurrentHelper();
    }

    MainScreenUnderTest& c() { return *screen; }

    // Pane N shows a page at this address with this title.
    void showPage(int n, const std::string& address, const std::string& title)
    {
        // The address is parsed and dereferenced directly, so callers must pass an address that
        // parses.
        c().paneWebView(n)->loadRequest(net::URLRequest(*net::URL::parse(address)));
        env.time.advance(1);
        // The page's own answers (its title among them) land a turn after its load.
        for (int turn = 0; turn < 100 && env.time.loop().runOnce(); ++turn) { }
        // The title is set last so it replaces whatever the page's own answers wrote into the
        // pane's title view.
        c().webPanes().pane(n)->views().title->setText(title);
    }

    std::shared_ptr<MailComposeViewController> composer()
    {
        // Null when nothing is presented or the presented screen is not a mail composer; tests use
        // this to check that the composer was dismissed.
        return std::dynamic_pointer_cast<MailComposeViewController>(c().presentedScreen());
    }

    std::vector<std::string> requestsOf(int n)
    {
        // Gives an empty list when the pane's web view is not the headless double.
        auto web = std::dynamic_pointer_cast<WebViewDouble>(c().paneWebView(n));
        return web ? web->requestURLs() : std::vector<std::string>();
    }

    void choose(const std::string& key)
    {
        // The halo menu is made visible before the command is pressed, and half a second passes so
        // delayed work from the command runs.
        c().halo().setMenuVisible(true);
        c().pressHaloCommand(key);
        env.time.advance(0.5);
    }

    // ASSERT_TRUE in a void helper only returns from the helper; the calling test carries on. The
    // final second lets the dismissal and its toast happen.
    void finishMail(MailComposeResult result)
    {
        auto open = composer();
        ASSERT_TRUE(open);
        c().sharing().mailFinished(*open, result);
        env.time.advance(1);
    }

    StartUpEnvironment env;
    std::shared_ptr<RecordingMailTransport> mail;
    std::unique_ptr<MainScreenUnderTest> screen;
};

}

// Two halo keys are crossed with all four mail results, and each case checks the composed message
// and the toast that follows.
TEST_F(ShareOperationsTest, FixedMailsFromTheHaloAndEveryResultReportedByAToast)
{
    struct Case {
        const char* key;
        MailComposeResult result;
        std::vector<std::string> to;
        const char* subject;
        const char* bodyPart;
        const char* toast;
    } cases[] = {
        { "feedbackKey", MailComposeResult::Sent, { "feedback@tellora.app" }, "My Tellora feedback!", "Hi Tellora Team!", "email sent." },
        { "emailKeyTell", MailComposeResult::Cancelled, {}, "Check out this new app! Tellora",
            "<a href='https://tellora.app/store/tellora'>iTunes Link</a>", "email canceled." },
        { "feedbackKey", MailComposeResult::Saved, { "feedback@tellora.app" }, "My Tellora feedback!", "", "email saved." },
        { "emailKeyTell", MailComposeResult::Failed, {}, "Check out this new app! Tellora", "", "email failed." },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.key);
        // The toast manager is reset per case, so lastShareToast sees only this case's toast.
        ToastManager::resetSharedManager();
        choose(test.key);
        auto open = composer();
        ASSERT_TRUE(open);
        EXPECT_TRUE(c().sharing().isEditingMail());
        EXPECT_EQ(open->message().toRecipients, test.to);
        EXPECT_EQ(open->message().subject, test.subject);
        EXPECT_TRUE(open->message().bodyIsHTML);
        // An empty bodyPart is found at position 0, so the Saved and Failed cases do not constrain
        // the body at all.
        EXPECT_NE(open->message().body.find(test.bodyPart), std::string::npos);
        finishMail(test.result);
        EXPECT_FALSE(composer()) << "the composer is dismissed";
        EXPECT_FALSE(c().sharing().isEditingMail());
        EXPECT_EQ(lastShareToast(), test.toast);
    }

    // Where mail cannot be sent nothing opens and nothing changes.
    mail->setCanSend(false);
    // With sending disabled, the same key must open no composer and leave no mail in progress.
    choose("feedbackKey");
    EXPECT_FALSE(composer());
    EXPECT_FALSE(c().sharing().isEditingMail());
}

// A mail given to the person's mail program is not sent yet: the notice says where it went.
TEST_F(ShareOperationsTest, AMailHandedToTheMailProgramIsNotCalledSent)
{
    // Installs an outbox transport set to hand messages to the mail program. The setting names a
    // command that exits successfully.
    MailTransport::install(std::make_shared<OutboxMailTransport>());
    OutboxMailTransport::setUsesMailProgram(true);
    // A mail program that takes the message and ends well.
    Settings::set("mail.program", "true");
    choose("feedbackKey");
    auto open = composer();
    ASSERT_TRUE(open);
    open->send();
    // Polls until the hand-off toast appears; on failure, the actual toast text is streamed into
    // the message.
    EXPECT_TRUE(testsupport::runUntil([&] { return lastShareToast() == "email handed to your mail program."; })) << lastShareToast();
    EXPECT_TRUE(open->wasHandedToMailProgram());
    // Restores the static flag, the setting and the fixture's transport for later tests.
    OutboxMailTransport::setUsesMailProgram(false);
    Settings::remove("mail.program");
    MailTransport::install(mail);
}

TEST_F(ShareOperationsTest, PageAndSelectionMailsCarryTheirLinkTitleAndEscapedText)
{
    // The address holds & and the title holds <&>, so escaping can be traced: "News <&> views"
    // becomes "News &lt;&amp;&gt; views", and "&x=1" becomes "&amp;x=1" both in the href and in
    // the link text.
    showPage(1, "http://site.test/article?id=7&x=1", "News <&> views");
    showPage(2, "http://second.test/", "Second page");

    // A page mail: its title as text, its address as the link.
    choose("emailKeyL1");
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->message().body,
        "<br/><br/>News &lt;&amp;&gt; views  <br/><br/><a href='http://site.test/article?id=7&amp;x=1'>"
        "http://site.test/article?id=7&amp;x=1</a> <br/><br/> Sent from Lumorande App");
    finishMail(MailComposeResult::Cancelled);

    // A selection mail: the page's title as subject, the selection as text; it is forgotten.
    c().halo().setSelectedWebText("<script>x()</script> quoted");
    choose("emailKey");
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->message().subject, "News <&> views");
    EXPECT_NE(composer()->message().body.find("&lt;script&gt;x()&lt;/script&gt; quoted"), std::string::npos);
    // The selection is cleared once it has been mailed.
    EXPECT_EQ(c().halo().selectedWebText(), "");
    finishMail(MailComposeResult::Cancelled);

    // With pane 3 current the selection mail takes pane 2's page.
    c().webPanes().setCurrentLumorandeViewId(3);
    c().halo().setSelectedWebText("from three");
    c().mailSelectedText();
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->message().subject, "Second page");
    EXPECT_NE(composer()->message().body.find("<a href='http://second.test/'>"), std::string::npos);
    finishMail(MailComposeResult::Cancelled);

    // A held link is mailed as a link, its address and text kept as text.
    c().webPanes().setCurrentLumorandeViewId(1);
    // The tags string holds a tag, an address and a link text, separated by "||". The %26 in the
    // address comes out as &amp;, so "a=1%26b=2" becomes "a=1&amp;b=2". The text "Mail <me>" is
    // escaped to "Mail &lt;me&gt;".
    c().halo().setSelectedWebTagsString("A||http://x.test/m?a=1%26b=2||Mail <me>");
    choose("emailKey");
    ASSERT_TRUE(composer());
    EXPECT_NE(composer()->message().body.find("<a href='http://x.test/m?a=1&amp;b=2'>Mail &lt;me&gt;</a>"), std::string::npos);
    finishMail(MailComposeResult::Cancelled);

    // The selection goes even when no mail can open.
    mail->setCanSend(false);
    c().halo().setSelectedWebText("kept?");
    c().mailSelectedText();
    EXPECT_FALSE(composer());
    EXPECT_EQ(c().halo().selectedWebText(), "");
}

TEST_F(ShareOperationsTest, LinkSheetRowsMailAndPostTheHeldLink)
{
    c().halo().setSelectedWebTagsString("A||http://held.test/page||Held link");
    // The same handler is given to the sheet and also called directly to simulate tapping a row.
    const auto chooseRow = c().sheetCommandHandler();
    auto sheet = CommandSheet::create({ std::begin(sheetrows::kLink), std::end(sheetrows::kLink) }, chooseRow);
    // Looks up a row by its button title and returns -1 when no button has that title.
    auto row = [&](const std::string& title) {
        for (int index = 0; index < static_cast<int>(sheet->sheet()->numberOfButtons()); ++index) {
            if (sheet->sheet()->buttonTitleAtIndex(index) == title)
                return index;
        }
        return -1;
    };
    chooseRow(*sheet, row("Send Link by email"));
    ASSERT_TRUE(composer());
    EXPECT_NE(composer()->message().body.find("Held link  <br/><br/><a href='http://held.test/page'>"), std::string::npos);
    finishMail(MailComposeResult::Cancelled);

    chooseRow(*sheet, row("Share Link to Facebook"));
    // With pane 1 current, the share page loads in pane 2. The held link's address and text are
    // percent-encoded into u and t, so "Held link" becomes "Held%20link".
    env.time.advance(2);
    ASSERT_FALSE(requestsOf(2).empty());
    EXPECT_EQ(requestsOf(2).back(), "https://www.facebook.com/sharer.php?u=http%3A%2F%2Fheld.test%2Fpage&t=Held%20link");
}

TEST_F(ShareOperationsTest, SharePagesGoToThePaneBesideTheCurrentOne)
{
    // Each case gives the current pane, whether a document is being edited, the key, the pane
    // expected to load the page and the pane current afterwards. From pane 1 the page goes to pane
    // 2 and from pane 2 to pane 3. While editing, and for tell-a-friend, pane 3 also becomes
    // current. In the social cases t is "%20", a single space, and not the page title.
    struct Case {
        const char* name;
        int current;
        bool editing;
        const char* key;
        int target;
        int currentAfter;
        const char* address;
    } cases[] = {
        { "social, from pane 1", 1, false, "facebookKey", 2, 1, "https://www.facebook.com/sharer.php?u=http%3A%2F%2Fone.test%2F&t=%20" },
        { "social, from pane 2", 2, false, "facebookKeyL1", 3, 2, "https://www.facebook.com/sharer.php?u=http%3A%2F%2Ftwo.test%2F&t=%20" },
        { "micro-blog, from pane 1", 1, false, "twitterKeyL1", 2, 1,
            "https://twitter.com/share?url=http%3A%2F%2Fone.test%2F&text=Page%20one&via=lumorande" },
        { "micro-blog, while a document is edited", 2, true, "twitterKey", 3, 3,
            "https://twitter.com/share?url=http%3A%2F%2Ftwo.test%2F&text=Page%20two&via=lumorande" },
        { "tell-a-friend", 1, false, "twitterKeyTell", 3, 3,
            "https://twitter.com/share?url=https%3A%2F%2Ftellora.app%2Fstore%2Flumorande&text=Lumorande%2C%20the%20web%20browser"
            "%20with%20a%20talking%20avatar%2C%20is%20free%20in%20the%20App%20Store%21&via=lumorande" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Both pages are reloaded in every case so that each case starts from the same panes.
        showPage(1, "http://one.test/", "Page one");
        showPage(2, "http://two.test/", "Page two");
        c().webPanes().setCurrentLumorandeViewId(test.current);
        c().documentEditor().setEditing(test.editing);
        choose(test.key);
        env.time.advance(2);
        ASSERT_FALSE(requestsOf(test.target).empty());
        EXPECT_EQ(requestsOf(test.target).back(), test.address);
        // The pane's current URL is checked as well as the request list, so the load also reached
        // the pane.
        EXPECT_EQ(c().webPanes().pane(test.target)->currentURL(), test.address);
        EXPECT_EQ(c().webPanes().currentLumorandeViewId(), test.currentAfter);
    }
    // Editing is turned off so the offline check below starts from pane 1 in its normal state.
    c().documentEditor().setEditing(false);

    // Offline, the social network's page is refused with the no-network toast.
    c().networkMonitor().setConnected(false);
    c().webPanes().setCurrentLumorandeViewId(1);
    // The count is taken before the command, so an unchanged count proves that nothing was
    // requested while offline.
    auto before = requestsOf(2).size();
    choose("facebookKey");
    EXPECT_EQ(lastShareToast(), kNoInternetToast);
    EXPECT_EQ(requestsOf(2).size(), before);
}

TEST_F(ShareOperationsTest, ASharePageWithNothingToShareLeavesThePaneAtRest)
{
    // A page without a title: the micro-blog has no text to post.
    showPage(1, "http://one.test/", "");
    c().webPanes().setCurrentLumorandeViewId(1);
    const auto before = requestsOf(2).size();
    choose("twitterKeyL1");
    env.time.advance(2);
    EXPECT_EQ(requestsOf(2).size(), before);
    const PaneViews& second = c().webPanes().pane(2)->views();
    // Pane 2 must show no sign of loading: its stop button is hidden and its activity indicator is
    // absent or not animating.
    EXPECT_TRUE(second.webStop->isHidden());
    EXPECT_FALSE(second.activityInd && second.activityInd->isAnimating());
    EXPECT_EQ(lastShareToast(), "There is nothing to share: the page has no title and no text is selected.");
}

TEST_F(ShareOperationsTest, TheSocialSharePageStepsAMaximisedDocumentBackFirst)
{
    showPage(1, "http://one.test/", "Page one");
    c().webPanes().setCurrentLumorandeViewId(1);
    // From the note the window opens with, toggled to the maximised document.
    c().documentEditor().maximizeMinimizeScribel();
    if (!c().documentEditor().isscribelMaximized())
        c().documentEditor().maximizeMinimizeScribel();
    env.time.advance(2);
    ASSERT_TRUE(c().documentEditor().isscribelMaximized());
    // Called directly on sharing rather than through the halo, with pane 1 as the source.
    c().sharing().facebookWebsite(1);
    env.time.advance(2);
    EXPECT_FALSE(c().documentEditor().isscribelMaximized());
    EXPECT_FALSE(requestsOf(2).empty()) << "the share page loads beside";
}

TEST_F(ShareOperationsTest, ShareSheetForTheDocumentAndThePageMailsAndCopies)
{
    // The favourites for each share type decide the sheet's buttons. Text items show only Email.
    // URL items show Copy first, then mail.
    SHR::setFavorites_forType({ "SHRMail" }, SHRShareTypeText);
    SHR::setFavorites_forType({ "SHRCopy", "SHRMail" }, SHRShareTypeURL);
    c().documentEditor().titleField()->setText("My notes");
    c().documentEditor().textView()->setText("Line one\nLine <two>");

    // The document: a text item, mailed through the sheet; the curtain goes with the sheet.
    choose("shareDocumentTextWithKey");
    ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
    auto sheet = ActionSheet::visibleSheets().front();
    EXPECT_EQ(sheet->title(), "Share with...");
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Email");
    // The dark sharing picture lies under the buttons and fills the sheet.
    ASSERT_FALSE(sheet->subviews().empty());
    auto backdrop = std::dynamic_pointer_cast<ImageView>(sheet->subviews().front());
    ASSERT_TRUE(backdrop && backdrop->image());
    // Compares the backdrop's PNG bytes with the named image's bytes. value() throws if either
    // image gives no data.
    EXPECT_EQ(backdrop->image()->pngData().value(), Image::named("shareWithDarkBkg.png")->pngData().value());
    EXPECT_EQ(backdrop->autoresizingMask(), AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The tap curtain is up while the sheet is open and must go once a button is tapped.
    EXPECT_TRUE(c().curtains().isTapCurtainShown());
    sheet->tapButton(0);
    env.time.advance(1);
    EXPECT_FALSE(c().curtains().isTapCurtainShown());
    // The composer opened by the sheet is reached through the sharing helper's current view, not
    // through the screen's presented screen.
    auto mailed = std::dynamic_pointer_cast<MailComposeViewController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(mailed);
    EXPECT_EQ(mailed->message().subject, "My notes");
    // The newline becomes <br/> and the angle brackets are escaped.
    EXPECT_NE(mailed->message().body.find("Line one<br/>Line &lt;two&gt;"), std::string::npos);
    mailed->send();
    env.time.advance(1);
    // Sending through the recording transport records exactly one message, with the document title
    // as its subject.
    ASSERT_EQ(mail->sentMessages().size(), 1u);
    EXPECT_EQ(mail->sentMessages().front().subject, "My notes");

    // A selection on a page: a link item of the page that holds it, titled with the
    // selection, copied.
    showPage(1, "http://first.test/story", "First");
    showPage(3, "http://third.test/story", "Story");
    // Pane 3 is tried first, then pane 1. Button 0 is Copy from the URL favourites, and the
    // pasteboard must hold the address of the pane holding the selection, so pane 3 gives
    // third.test.
    for (int holder : { 3, 1 }) {
        c().webPanes().setCurrentLumorandeViewId(holder);
        c().halo().setSelectedWebText("a selected sentence");
        choose("shareSelectedTextWithKey");
        ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
        ActionSheet::visibleSheets().front()->tapButton(0);
        env.time.advance(1);
        EXPECT_EQ(Pasteboard::general().string(), holder == 1 ? "http://first.test/story" : "http://third.test/story");
    }
}

TEST_F(ShareOperationsTest, TheSelectionGoesToTheSocialPageAndThePageToTheShareSheet)
{
    showPage(1, "http://one.test/story", "Story");
    c().webPanes().setCurrentLumorandeViewId(1);
    c().halo().setSelectedWebText("chosen words");
    choose("facebookSelectionKey");
    env.time.advance(2);
    ASSERT_FALSE(requestsOf(2).empty());
    // Here t carries the selection, not the title: "chosen words" becomes "chosen%20words".
    EXPECT_EQ(requestsOf(2).back(), "https://www.facebook.com/sharer.php?u=http%3A%2F%2Fone.test%2Fstory&t=chosen%20words");

    c().networkMonitor().setConnected(false);
    const auto before = requestsOf(2).size();
    choose("facebookSelectionKey");
    EXPECT_EQ(lastShareToast(), kNoInternetToast);
    EXPECT_EQ(requestsOf(2).size(), before);
    // The connection is restored before the share-sheet part, which needs no network refusal.
    c().networkMonitor().setConnected(true);

    // The page itself, titled with its title, through the favourite sharer.
    SHR::setFavorites_forType({ "SHRCopy" }, SHRShareTypeURL);
    choose("sharePageWithKey");
    ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
    EXPECT_TRUE(c().curtains().isTapCurtainShown());
    EXPECT_EQ(ActionSheet::visibleSheets().front()->buttonTitleAtIndex(0), "Copy");
    ActionSheet::visibleSheets().front()->tapButton(0);
    env.time.advance(1);
    EXPECT_FALSE(c().curtains().isTapCurtainShown());
    EXPECT_EQ(Pasteboard::general().string(), "http://one.test/story");
}
