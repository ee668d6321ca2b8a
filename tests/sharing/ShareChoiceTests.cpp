/*
 * Tests the step where a person picks how to share: the action sheet built from the favourites for
 * a share type, the full menu that splits local actions from web services, and the picture the
 * menu lays under a sheet. SetUp registers two sharers by id so that favourites and the menu can
 * find them by name. LinkOnlySharer counts its sends in a static counter that every test resets,
 * and SwitchedOffSharer is the same sharer reporting that it cannot share. Deferred callbacks and
 * screen transitions only finish once the tests move the virtual clock on with time.advance, so
 * every check of their effect follows an advance.
 */
#include "SharingTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "sharing/SHRActionSheet.h"
#include "sharing/SHRCustomShareMenu.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRNavigationController.h"
#include "sharing/SHRSharer.h"

using namespace platform;
using platform::net::URL;
using sharingtest::SharingTest;

namespace {

// A sharer that takes links only and counts what it was handed.
class LinkOnlySharer : public SHRSharer {
public:
    std::string sharerId() const override { return "LinkOnlySharer"; }
    std::string sharerTitle() const override { return "links only"; }
    bool canShareURL() const override { return true; }
    bool requiresAuthentication() const override { return false; }
    bool shouldAutoShare() const override { return true; }
    // Posts the start and the finish notifications before returning, so a share through this
    // sharer has ended by the time send returns.
    bool send() override
    {
        ++shared;
        sendDidStart();
        sendDidFinish();
        return true;
    }
    // One counter for all instances, because the registered factory makes a new sharer for every
    // share.
    static inline int shared = 0;
};

class SwitchedOffSharer : public LinkOnlySharer {
public:
    std::string sharerId() const override { return "SwitchedOffSharer"; }
    // It still takes links through the inherited canShareURL, but refusing here keeps it off the
    // sheet even when it is a favourite.
    bool canShare() const override { return false; }
};

// Titles in button index order, so the list can be compared whole, including "More..." and
// "Cancel".
std::vector<std::string> buttons(const ActionSheet& sheet)
{
    std::vector<std::string> titles;
    for (std::size_t at = 0; at < sheet.numberOfButtons(); ++at)
        titles.push_back(sheet.buttonTitleAtIndex(static_cast<int>(at)));
    return titles;
}

std::vector<std::string> names(const std::vector<SHRShareMenu::Row>& rows)
{
    std::vector<std::string> result;
    result.reserve(rows.size());
    for (auto& row : rows)
        result.push_back(row.name);
    return result;
}

class ShareChoiceTest : public SharingTest {
protected:
    void SetUp() override
    {
        SharingTest::SetUp();
        SHRSharer::registerSharerClass("LinkOnlySharer", [] { return SHRSharer::make<LinkOnlySharer>(); });
        SHRSharer::registerSharerClass("SwitchedOffSharer", [] { return SHRSharer::make<SwitchedOffSharer>(); });
        LinkOnlySharer::shared = 0;
    }

    // A fresh item on each call; the address is fixed and valid, so the parsed value is
    // dereferenced directly.
    std::shared_ptr<SHRItem> page() { return SHRItem::URL_title(*URL::parse("http://example.com/page"), "A page"); }
};

}

TEST_F(ShareChoiceTest, SheetOffersTheFavouritesThatExistThenMoreAndCancel)
{
    // Each case lists the favourites stored for links and the buttons expected: sharers that are
    // not registered or cannot share drop out, and "More..." and "Cancel" always follow.
    struct Case {
        const char* name;
        std::vector<std::string> favourites;
        std::vector<std::string> expected;
    } cases[] = {
        { "missing and switched-off sharers", { "SHRNoSuchSharer", "SwitchedOffSharer", "SHRCopy", "SHRMail" },
            { "Copy", "Email", "More...", "Cancel" } },
        { "no favourites", {}, { "More...", "Cancel" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet is built after the favourites are stored and is rebuilt for each case, so its
        // buttons follow that case's list.
        SHR::setFavorites_forType(c.favourites, SHRShareTypeURL);
        auto sheet = SHRActionSheet::actionSheetForItem(page());
        EXPECT_EQ(sheet->sheet()->title(), "Share with...");
        EXPECT_EQ(buttons(*sheet->sheet()), c.expected);
        // Cancel is the last button, so its index is the count minus one: 3 for the four buttons
        // of the first case, 1 for the second.
        EXPECT_EQ(sheet->sheet()->cancelButtonIndex(), static_cast<int>(c.expected.size()) - 1);
    }
}

TEST_F(ShareChoiceTest, EveryChoiceLiftsTheCurtainOnTheNextTurnAndCancelSharesNothing)
{
    // With one favourite the buttons are Copy at 0, More... at 1 and Cancel at 2, the indexes
    // tapped below.
    SHR::setFavorites_forType({ "SHRCopy" }, SHRShareTypeURL);
    // The delegate is registered together with an owner pointer that lives for the whole test.
    auto owner = std::make_shared<int>(0);
    int curtainsLifted = 0;

    // Cancel: nothing shared, nothing shown, the curtain goes after the sheet.
    auto sheet = SHRActionSheet::actionSheetForItem(page());
    sheet->setDelegate(owner, [&] { ++curtainsLifted; });
    sheet->showInView(root->view());
    std::weak_ptr<SHRActionSheet> weakSheet = sheet;
    // The test drops its only reference before tapping; the sheet stays alive while it is shown
    // and must be gone once it has been dismissed.
    sheet.reset();
    ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
    // A known value on the pasteboard, so a cancel that copies nothing can be seen.
    Pasteboard::general().setString("before");
    ActionSheet::visibleSheets().front()->tapButton(2);
    // The curtain callback waits for the next turn: 0 right after the tap, 1 once the clock has
    // moved 0.01 seconds.
    EXPECT_EQ(curtainsLifted, 0);
    time.advance(0.01);
    EXPECT_EQ(curtainsLifted, 1);
    EXPECT_EQ(Pasteboard::general().string(), "before");
    EXPECT_FALSE(SHR::currentHelper().currentView());
    EXPECT_FALSE(weakSheet.lock()) << "a dismissed sheet lets itself go";

    // A sharer button hands the item to that sharer.
    sheet = SHRActionSheet::actionSheetForItem(page());
    sheet->setDelegate(owner, [&] { ++curtainsLifted; });
    sheet->showInView(root->view());
    // Copy puts the item's absolute address on the pasteboard.
    ActionSheet::visibleSheets().front()->tapButton(0);
    time.advance(0.01);
    EXPECT_EQ(Pasteboard::general().string(), "http://example.com/page");
    EXPECT_EQ(curtainsLifted, 2);

    // "More..." opens the full menu with the item.
    sheet = SHRActionSheet::actionSheetForItem(page());
    sheet->setDelegate(owner, [&] { ++curtainsLifted; });
    sheet->showInView(root->view());
    ActionSheet::visibleSheets().front()->tapButton(1);
    // Half a second, so that presenting the menu has finished before it is looked up.
    time.advance(0.5);
    auto shown = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(shown);
    auto menu = std::dynamic_pointer_cast<SHRCustomShareMenu>(shown->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->item()->url->absoluteString(), "http://example.com/page");
    EXPECT_EQ(curtainsLifted, 3);
}

TEST_F(ShareChoiceTest, MenuListsWhatCanTakeTheItemSortedWithoutExclusions)
{
    auto menu = SHRCustomShareMenu::make();
    menu->setItem(page());
    // Links: the local actions that take links, sorted by name; SMS cannot send here.
    EXPECT_EQ(names(menu->tableData()[0]), (std::vector<std::string> { "Copy", "Email", "Open in Safari" }));
    EXPECT_EQ(menu->titleForHeaderInSection(0), "Content Actions");

    // A picture: no link-only sharer, and a switched-off one stays out.
    UserDefaults::standard().set(kSHRExcludedKey, Value(Dictionary { { "SHRCopy", Value("1") } }));
    // A missing image is enough here, because the listing depends only on the item's share type.
    menu->setItem(SHRItem::image_title(nullptr, "A picture"));
    EXPECT_EQ(names(menu->tableData()[0]), (std::vector<std::string> { "Email", "Save to Photo Album" }));
    // The web services that take pictures are listed whether their settings are made or not.
    EXPECT_FALSE(menu->tableData()[1].empty());
    EXPECT_EQ(menu->titleForHeaderInSection(1), "Sharing Services");

    // Choosing a row hides the menu and hands the item on: here the mail composer takes
    // the menu's place once the menu has gone.
    SHR::currentHelper().showViewController(menu);
    menu->setItem(page());
    // Copy is still excluded, so for the link Email is row 0 and selecting it opens the mail
    // composer.
    ASSERT_EQ(names(menu->tableData()[0]), (std::vector<std::string> { "Email", "Open in Safari" }));
    menu->didSelectRow(0, 0);
    // One second for the menu to leave and the composer to appear in its place.
    time.advance(1.0);
    auto composer = std::dynamic_pointer_cast<MailComposeViewController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().subject, "A page");
    // Cancelling the composer and moving the clock on leaves no sharing screen.
    composer->cancel();
    time.advance(1.0);
    EXPECT_FALSE(SHR::currentHelper().currentView());
}

// With the shipped settings no web service has a host: its sharer is listed all the same,
// and choosing it says which settings it needs instead of starting a share that cannot go.
TEST_F(ShareChoiceTest, AnUnconfiguredServiceIsListedAndSaysWhichSettingsItNeeds)
{
    auto menu = SHRCustomShareMenu::make();
    menu->setItem(page());
    // Section 1 holds the web service sharers.
    auto services = names(menu->tableData()[1]);
    EXPECT_NE(std::find(services.begin(), services.end(), "Twitter"), services.end()) << testing::PrintToString(services);
    EXPECT_EQ(menu->titleForHeaderInSection(1), "Sharing Services");

    // shareItem still returns a sharer when settings are missing; it puts up the alert at once and
    // shows no login screen.
    auto sharer = SHRSharer::shareItem("SHRTwitter", page());
    ASSERT_TRUE(sharer);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "Twitter");
    // The shipped settings hold the application's key, secret and callback, not the hosts.
    EXPECT_EQ(alerts.front()->message(),
        "Twitter needs these settings before it can share: sharing.microblog.oauth_host, sharing.microblog.api_host");
    EXPECT_FALSE(SHR::currentHelper().currentView()) << "no login screen for a service that cannot be reached";
}

TEST_F(SharingTest, TheMenuLaysItsPictureUnderASheetBeforeItShows)
{
    // The menu is the sheet's delegate; when the sheet is shown it inserts its picture under
    // whatever the sheet already holds.
    auto menu = SHRCustomShareMenu::make();
    auto sheet = ActionSheet::create("Share with...", menu);
    sheet->addSubview(std::make_shared<View>(Rect(0, 0, 10, 10)));
    sheet->addButtonWithTitle("Cancel");
    sheet->showInView(root->view());

    // Two subviews: the 10 by 10 view added above and the picture, which is placed first.
    ASSERT_EQ(sheet->subviews().size(), 2u);
    auto backdrop = std::dynamic_pointer_cast<ImageView>(sheet->subviews().front());
    ASSERT_TRUE(backdrop) << "the picture lies under what the sheet already held";
    ASSERT_TRUE(backdrop->image());
    EXPECT_EQ(backdrop->image()->size(), Image::named("shareWithBkg.png")->size());
    EXPECT_GT(backdrop->image()->size().width, 0);
    EXPECT_EQ(backdrop->autoresizingMask(), AutoresizingFlexibleWidth | AutoresizingFlexibleHeight) << "it fills the sheet";

    // Showing the sheet a second time adds no second picture.
    sheet->showInView(root->view());
    EXPECT_EQ(sheet->subviews().size(), 2u) << "a sheet already shown is not laid again";
    sheet->dismissWithClickedButtonIndex(0, false);
}
