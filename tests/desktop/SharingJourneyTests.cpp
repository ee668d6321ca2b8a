// Sharing in the real window: the share sheet of the document mails it to the outbox, the
// share sheet of a page copies its link, and a login form shows its rows on screen and
// goes with Cancel. When a step fails the window's picture is kept in the build tree's
// artifacts folder.

#include "DesktopJourney.h"

#include "peers/OriginServer.h"

#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"
#include "sharing/SHR.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRNavigationController.h"
#include "sharing/SHRSharer.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

namespace {

using journey::kWait;

// A service that asks for a login before anything else.
class LoginFirstSharer : public SHRSharer {
public:
    // The same string is the name the class is registered under and shared by further down.
    std::string sharerId() const override { return "LoginFirstSharer"; }
    std::string sharerTitle() const override { return "Login first"; }
    // Only URL sharing is claimed, and the shareItem call below hands this sharer an item built
    // from a URL and a title.
    bool canShareURL() const override { return true; }
};

// How many pixels inside `rect` (window points) are darker than the light form behind
// them: labels and fields drawn there.
int darkPixels(const Image& image, Rect rect)
{
    // The bitmap is read as four bytes a pixel in rows of width pixels. rect is stepped one point
    // at a time and each point is scaled to one pixel, so at scale 2 only every other pixel in
    // each direction is looked at.
    const auto& bitmap = *image.bitmap();
    int marked = 0;
    for (double y = rect.minY(); y < rect.maxY(); y += 1) {
        for (double x = rect.minX(); x < rect.maxX(); x += 1) {
            int px = static_cast<int>(x * image.scale());
            int py = static_cast<int>(y * image.scale());
            // Points that scale outside the bitmap are skipped, so a rect partly off the window
            // counts only its visible part.
            if (px < 0 || py < 0 || px >= bitmap.width() || py >= bitmap.height())
                continue;
            std::uint32_t value = 0;
            // The offset is row times width plus column, times four bytes: in a bitmap 800 wide,
            // pixel (10, 2) starts at (2*800+10)*4 = 6440.
            std::memcpy(&value, bitmap.argb32().data() + (std::size_t(py) * std::size_t(bitmap.width()) + std::size_t(px)) * 4, 4);
            // Brightness is the plain mean of the three colour bytes, with alpha left out.
            // 0xFF202020 gives (32+32+32)/3 = 32, which is below 110, so that pixel is counted.
            int brightness = (int((value >> 16) & 0xff) + int((value >> 8) & 0xff) + int(value & 0xff)) / 3;
            if (brightness < 110)
                ++marked;
        }
    }
    return marked;
}

// A null picture or a failed PNG encoding still leaves the folder created but writes nothing.
// Errors from creating the folder or writing the file are dropped, so keeping a picture adds no
// failure of its own.
void keepPicture(const std::shared_ptr<Image>& picture, const std::string& name)
{
    std::string folder = TELLORA_ARTIFACTS_DIR;
    (void)FileManager::createDirectory(folder, Intermediates::Create);
    if (picture) {
        if (auto png = picture->pngData(); png.ok())
            (void)FileManager::writeData(folder + "/" + name, png.value());
    }
}

// Gives the index of the first button whose title matches exactly, or -1 when none does.
int buttonTitled(const ActionSheet& sheet, const std::string& title)
{
    for (std::size_t at = 0; at < sheet.numberOfButtons(); ++at) {
        if (sheet.buttonTitleAtIndex(static_cast<int>(at)) == title)
            return static_cast<int>(at);
    }
    return -1;
}

}

class SharingJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        // The idiom is set before the base SetUp runs, so everything that SetUp builds already has
        // it.
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        journey::DesktopJourney::SetUp();
    }
};

TEST_F(SharingJourney, DocumentByMailPageByCopyAndALoginFormOnScreen)
{
    // The outbox is emptied first, so the single file counted below can only be this run's mail.
    std::string outbox = Folders::caches() + "/sharing-journey-outbox";
    (void)FileManager::removeItem(outbox);
    Settings::set("mail.outbox", outbox);
    auto& loop = backend->runLoop();
    // A timeout here is only a non-fatal expectation, so the sheet-count assertions after each
    // call are what stop the test.
    auto choose = [&](const char* key) {
        chooseHaloCommand(key);
        EXPECT_TRUE(loop.runUntil([] { return !ActionSheet::visibleSheets().empty() && journey::AnimationClock::settled(); }, kWait))
            << key << ": its sheet shows";
    };
    // These favorites set which services the sheets offer: mail alone for text, copy then mail for
    // URLs. The "Email" and "Copy" buttons looked up below come from them.
    SHR::setFavorites_forType({ "SHRMail" }, SHRShareTypeText);
    SHR::setFavorites_forType({ "SHRCopy", "SHRMail" }, SHRShareTypeURL);

    // The document: its share sheet mails it; the mail lands in the outbox.
    documentTitleField()->setText("Journey notes");
    documentTextView()->setText("Shared from the real window.");
    choose("shareDocumentTextWithKey");
    ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
    auto sheet = ActionSheet::visibleSheets().front();
    sheet->tapButton(buttonTitled(*sheet, "Email"));
    std::shared_ptr<MailComposeViewController> composer;
    // The composer shows up later, so the helper's current view is polled until it casts to a mail
    // composer.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            composer = std::dynamic_pointer_cast<MailComposeViewController>(SHR::currentHelper().currentView());
            return composer != nullptr;
        },
        kWait));
    composer->send();
    // The wait is on the outbox listing, since the message file appears after send returns.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            auto listed = FileManager::contentsOfDirectory(outbox);
            return listed.ok() && !listed.value().empty();
        },
        kWait));
    auto files = FileManager::contentsOfDirectory(outbox).value();
    ASSERT_EQ(files.size(), 1u);
    auto message = FileManager::readText(outbox + "/" + files.front());
    ASSERT_TRUE(message.ok());
    EXPECT_NE(message.value().find("Subject: Journey notes"), std::string::npos);
    EXPECT_NE(message.value().find("Shared from the real window."), std::string::npos);
    // This wait is not asserted; it only lets the composer close before the layout is checked.
    loop.runUntil([&] { return !SHR::currentHelper().currentView(); }, kWait);
    expectSoundLayout("the document mailed");

    // A page in pane 3: the share sheet of a selection there copies the page's link.
    peers::OriginServer site;
    site.route("/story", peers::Answer::text("<html><head><title>Story</title></head><body>A story</body></html>", "text/html"));
    pane(3).webView()->loadRequest(net::URLRequest(*net::URL::parse(site.url("/story"))));
    // The selection below needs the page in place, so the wait is for pane 3 to report exactly the
    // served address.
    ASSERT_TRUE(loop.runUntil([&] { return pane(3).loadedAddress() == site.url("/story"); }, kWait));
    selectPageText("A story");
    choose("shareSelectedTextWithKey");
    ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
    sheet = ActionSheet::visibleSheets().front();
    sheet->tapButton(buttonTitled(*sheet, "Copy"));
    // The pasteboard must hold the page's address, not the selected words.
    ASSERT_TRUE(loop.runUntil([&] { return Pasteboard::general().string() == site.url("/story"); }, kWait));
    expectSoundLayout("the page's link copied");

    // A login form: its rows and buttons are drawn; Cancel takes it away.
    SHRSharer::registerSharerClass("LoginFirstSharer", [] { return SHRSharer::make<LoginFirstSharer>(); });
    // shareItem builds the sharer from the factory registered just above, so the registration must
    // come first.
    auto sharer = SHRSharer::shareItem("LoginFirstSharer", SHRItem::URL_title(*net::URL::parse(site.url("/story")), "Story"));
    ASSERT_TRUE(sharer);
    std::shared_ptr<SHRNavigationController> screen;
    std::shared_ptr<SHRFormController> form;
    // The form counts as shown only once rows 0 and 1 both have cells and animations have settled,
    // because the capture below has to see them drawn.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            screen = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
            form = screen ? std::dynamic_pointer_cast<SHRFormController>(screen->topViewController()) : nullptr;
            return form && form->tableView() && form->tableView()->cellForRowAtIndexPath(IndexPath { 0, 0 })
                && form->tableView()->cellForRowAtIndexPath(IndexPath { 0, 1 }) && journey::AnimationClock::settled();
        },
        kWait));
    std::shared_ptr<Image> picture;
    // capture may come back empty, so it is retried until it yields a picture or the wait runs
    // out.
    ASSERT_TRUE(loop.runUntil([&] { return bool(picture = shown->capture()); }, kWait));
    auto rowCell = form->tableView()->cellForRowAtIndexPath(IndexPath { 0, 0 });
    Rect rows = rowCell->convertRectToView(rowCell->bounds(), nullptr);
    // Row 0's rect, in window points, goes to darkPixels; more than 40 dark pixels there means its
    // label or field was painted.
    EXPECT_GT(darkPixels(*picture, rows), 40) << "the Username row is drawn";
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem()->title(), "Login");
    EXPECT_EQ(form->cellForRowAtIndexPath(0, 1)->textLabel()->text(), "Password");
    EXPECT_TRUE(form->cellForRowAtIndexPath(0, 1)->getTextField()->isSecureTextEntry());
    // The picture is kept only when something in the test has already failed.
    if (::testing::Test::HasFailure())
        keepPicture(picture, "sharing-login-form.png");
    expectSoundLayout("a login form");

    // A password is typed before Cancel, so the check after closing shows the field was cleared
    // and not just left empty.
    form->cellForRowAtIndexPath(0, 1)->getTextField()->setText("typed secret");
    ASSERT_TRUE(form->navigationItem()->leftBarButtonItem()->press());
    ASSERT_TRUE(loop.runUntil([&] { return !SHR::currentHelper().currentView(); }, kWait));
    EXPECT_EQ(form->cellForRowAtIndexPath(0, 1)->getTextField()->text(), "") << "a closed form keeps no password";
    expectSoundLayout("the login form cancelled");
}
