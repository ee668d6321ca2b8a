// Sharing built alone, against a fake of the screen in each role it asks of it: every mail
// result is told and ends the mail's hold on the screen; the page and selection mails take
// their link and title from the right pane and forget the selection; share pages go to the
// pane beside the current one, or to pane 3 in place while a document is edited; a share
// with nothing to post leaves the panes alone; the share sheet's curtain goes with it.

#include "support/FakeSharingRoles.h"
#include "support/TestSupport.h"

#include "mainscreen/Sharing.h"
#include "sharing/SharePages.h"

#include "platform/foundation/Settings.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/ui/ActionSheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeSharingRoles;

namespace {

struct AloneSharing {
    AloneSharing() : mail(std::make_shared<RecordingMailTransport>())
    {
        mail->setCanSend(true);
        MailTransport::install(mail);
        roles.showPage(1, "Page one", "http://one.test/");
        roles.showPage(2, "Page two", "http://two.test/");
        roles.showPage(3, "Page three", "http://three.test/");
    }
    ~AloneSharing()
    {
        for (auto& sheet : ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(-1, false);
        MailTransport::install(nullptr);
    }

    testsupport::VirtualTime time;
    std::shared_ptr<RecordingMailTransport> mail;
    FakeSharingRoles roles;
    Sharing sharing { roles, roles, roles, roles.roles() };
};

}

TEST(SharingAlone, EveryMailResultIsToldAndEndsTheMailsHoldOnTheScreen)
{
    const struct {
        MailComposeResult result;
        const char* notice;
    } cases[] = {
        { MailComposeResult::Sent, "email sent." },
        { MailComposeResult::Saved, "email saved." },
        { MailComposeResult::Cancelled, "email canceled." },
        { MailComposeResult::Failed, "email failed." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.notice);
        AloneSharing alone;
        alone.sharing.sendFeedbackEmail();
        auto composer = alone.roles.composer();
        ASSERT_TRUE(composer);
        EXPECT_TRUE(alone.sharing.isEditingMail());
        EXPECT_EQ(composer->message().subject, sharepages::kFeedbackSubject);
        EXPECT_EQ(composer->message().toRecipients, std::vector<std::string> { sharepages::feedbackAddress() });

        alone.sharing.mailFinished(*composer, test.result);
        EXPECT_FALSE(alone.roles.composer()) << "the composer is put away";
        EXPECT_FALSE(alone.sharing.isEditingMail());
        EXPECT_EQ(alone.roles.relayOuts, 1);
        EXPECT_EQ(alone.roles.notices, std::vector<std::string> { test.notice });
    }

    // Where no mail can be sent nothing opens and the screen is not held.
    AloneSharing alone;
    alone.mail->setCanSend(false);
    alone.sharing.sendFeedbackEmail();
    alone.sharing.sendTellAFriendEmail();
    alone.sharing.emailWebsite(1);
    EXPECT_FALSE(alone.roles.composer());
    EXPECT_FALSE(alone.sharing.isEditingMail());
}

// A page mail links the loaded address, or what the address bar shows of a reader page; a
// selection mail takes pane 1's page when it is current, else pane 2's, or the document
// while it is edited; the selection is forgotten even when no mail opens.
TEST(SharingAlone, PageAndSelectionMailsTakeTheRightPaneAndForgetTheSelection)
{
    const auto bodyHas = [](AloneSharing& alone, const std::string& part) {
        auto composer = alone.roles.composer();
        return composer && composer->message().body.find(part) != std::string::npos;
    };
    {
        AloneSharing alone;
        alone.sharing.emailWebsite(2);
        EXPECT_EQ(alone.roles.addressBarUpdates, 1);
        EXPECT_TRUE(bodyHas(alone, "<a href='http://two.test/'>"));
        EXPECT_TRUE(bodyHas(alone, "Page two"));
    }
    {
        AloneSharing alone;
        alone.roles.readerShown[1] = true;
        alone.roles.addressBar = "http://article.test/full";
        alone.sharing.emailWebsite(2);
        EXPECT_TRUE(bodyHas(alone, "<a href='http://article.test/full'>"));
    }
    {
        AloneSharing alone;
        alone.sharing.emailWebsite(4);
        EXPECT_FALSE(alone.roles.composer()) << "no pane, no mail";
    }

    const struct {
        int current;
        bool editing;
        const char* subject;
        const char* link;
    } selections[] = {
        { 1, false, "Page one", "http://one.test/" },
        { 2, false, "Page two", "http://two.test/" },
        { 3, false, "Page two", "http://two.test/" },
        { 1, true, "", "" },
    };
    for (const auto& test : selections) {
        SCOPED_TRACE(test.current);
        AloneSharing alone;
        alone.roles.current = test.current;
        alone.roles.editingDocument = test.editing;
        alone.roles.docTitle = "My notes";
        alone.roles.selected = "chosen words";
        alone.sharing.emailSelectionMarkup("chosen <b>words</b>");
        auto composer = alone.roles.composer();
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->message().subject, test.subject);
        if (test.editing)
            EXPECT_TRUE(bodyHas(alone, "chosen words"));
        else
            EXPECT_TRUE(bodyHas(alone, std::string("<a href='") + test.link + "'>"));
        EXPECT_EQ(alone.roles.selected, "");
    }

    AloneSharing alone;
    alone.mail->setCanSend(false);
    alone.roles.selected = "kept?";
    alone.sharing.emailSelectionMarkup("kept?");
    EXPECT_FALSE(alone.roles.composer());
    EXPECT_EQ(alone.roles.selected, "");
}

TEST(SharingAlone, SharePagesGoBesideTheCurrentPaneOrToPaneThreeWhileADocumentIsEdited)
{
    const auto social = sharepages::socialShareAddress("http://one.test/", " ");
    {
        AloneSharing alone;
        alone.sharing.facebookWebsite(1);
        EXPECT_EQ(alone.roles.loads, (std::vector<std::string> { "show 2", "prepare 2 " + social, "fresh 2 " + social }));
        EXPECT_EQ(alone.roles.current, 1);
    }
    {
        AloneSharing alone;
        alone.roles.current = 2;
        alone.sharing.facebookPostLink("http://one.test/", " ");
        EXPECT_EQ(alone.roles.loads, (std::vector<std::string> { "show 3", "prepare 3 " + social, "fresh 3 " + social }));
    }
    {
        // Beside the document the page loads in pane 3's own view, and the keyboard goes.
        AloneSharing alone;
        alone.roles.editingDocument = true;
        alone.roles.documentMaximized = true;
        alone.sharing.facebookWebsite(1);
        EXPECT_FALSE(alone.roles.documentMaximized) << "a maximised document steps back first";
        EXPECT_EQ(alone.roles.loads, (std::vector<std::string> { "prepare 3 " + social, "load 3 " + social }));
        EXPECT_EQ(alone.roles.current, 3);
        EXPECT_EQ(alone.roles.documentEditingEnded, 1);
    }
    {
        AloneSharing alone;
        alone.roles.connected = false;
        alone.sharing.facebookWebsite(1);
        alone.sharing.facebookSelection();
        alone.sharing.twitterSelection();
        EXPECT_EQ(alone.roles.noNetworkAlerts, 3);
        EXPECT_TRUE(alone.roles.loads.empty());
    }

    const auto microblog = sharepages::microblogShareAddress("http://one.test/", "Page one");
    {
        AloneSharing alone;
        alone.roles.sketching = true;
        alone.roles.selected = "stale";
        alone.sharing.twitterWebsite(1);
        EXPECT_FALSE(alone.roles.sketching) << "the share page closes the sketch";
        EXPECT_EQ(alone.roles.loads, (std::vector<std::string> { "show 2", "prepare 2 " + microblog, "load 2 " + microblog }));
        EXPECT_EQ(alone.roles.selected, "");
    }
    {
        AloneSharing alone;
        alone.roles.current = 2;
        alone.roles.editingDocument = true;
        alone.sharing.twitterWebsite(1);
        EXPECT_EQ(alone.roles.loads, (std::vector<std::string> { "show 3", "prepare 3 " + microblog, "load 3 " + microblog }));
        EXPECT_EQ(alone.roles.current, 3);
    }
}

TEST(SharingAlone, AMicroblogShareWithNothingToPostLeavesThePanesAlone)
{
    AloneSharing alone;
    alone.roles.showPage(1, "", "http://one.test/");
    alone.roles.selected = "stale";
    alone.sharing.twitterWebsite(1);
    alone.sharing.twitterSelection();
    EXPECT_TRUE(alone.roles.loads.empty());
    ASSERT_EQ(alone.roles.notices.size(), 2u);
    EXPECT_EQ(alone.roles.notices.front(), "There is nothing to share: the page has no title and no text is selected.");
    EXPECT_EQ(alone.roles.selected, "");
}

// The document's selection goes to the short-link command, which builds the post; a page's
// selection is posted with the page's link, a local page's being what the address bar shows.
TEST(SharingAlone, TheSelectionIsPostedWithItsPagesLinkOrThroughTheShortLinkCommand)
{
    {
        AloneSharing alone;
        alone.roles.editingDocument = true;
        alone.roles.docSelection = "from the document";
        alone.sharing.twitterSelection();
        EXPECT_EQ(alone.roles.selected, "from the document");
        EXPECT_EQ(alone.roles.current, 3);
        EXPECT_EQ(alone.roles.loads, std::vector<std::string> { "command lumorande://shortenFinished::::::" });
    }
    {
        AloneSharing alone;
        alone.roles.showPage(1, "Offline copy", "file:///copies/story.html");
        alone.roles.addressBar = "http://story.test/";
        alone.roles.selected = "chosen";
        alone.sharing.twitterSelection();
        const auto address = sharepages::microblogShareAddress("http://story.test/", "chosen");
        EXPECT_EQ(alone.roles.loads, (std::vector<std::string> { "show 2", "prepare 2 " + address, "load 2 " + address }));
    }
}

// The sheet shows over the main view behind the curtain, which goes with the sheet; a
// sheet that outlives the screen tells it nothing.
TEST(SharingAlone, TheShareSheetsCurtainGoesWithTheSheetWhileTheScreenLives)
{
    for (bool screenGone : { false, true }) {
        SCOPED_TRACE(screenGone ? "screen gone" : "screen alive");
        AloneSharing alone;
        alone.sharing.shareWebsite(1);
        EXPECT_TRUE(alone.roles.curtain);
        ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
        if (screenGone)
            alone.roles.lifetime.reset();
        ActionSheet::visibleSheets().front()->dismissWithClickedButtonIndex(-1, false);
        alone.time.advance(0.1);
        EXPECT_EQ(alone.roles.curtain, screenGone);
    }

    AloneSharing alone;
    alone.sharing.shareWebsite(5);
    EXPECT_FALSE(alone.roles.curtain);
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

TEST(SharingAlone, WithoutAShorteningServiceTheLinkItselfIsShared)
{
    AloneSharing alone;
    Settings::set("shorten.host", "");
    std::vector<std::string> shared;
    alone.sharing.shortenLink("http://long.test/a/b", [&shared](const std::string& link) { shared.push_back(link); });
    EXPECT_EQ(shared, std::vector<std::string> { "http://long.test/a/b" });
    EXPECT_FALSE(alone.sharing.isShorteningLink());
    Settings::remove("shorten.host");
}
