// The sheets' commands built alone, against fakes of the roles the screen plays for them:
// which rows a hold on a link, a picture or a PDF page shows, each row's action reaching
// the role that carries it out (the curtain first where the row hides it), the rows that
// need the network only saying so offline, and a sheet closed without a choice, or chosen
// while a sketch is painted or after the feature is gone, running nothing.

#include "support/FakeCommandSheetRoles.h"
#include "support/TestSupport.h"

#include "browser/CommandSheet.h"
#include "browser/LinkShortening.h"
#include "browser/PagePicture.h"
#include "peers/OriginServer.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ActionSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeCommandSheetRoles;

namespace {

// One fake screen plays every role the actions reach: pane 2 is current, a link with its text and
// an empty picture source is pressed, and the document reads My document, the values the expected
// call strings below repeat.
struct AloneSheetCommands {
    AloneSheetCommands()
    {
        screen.current = 2;
        screen.pressed = { "http://a.test/x", "A text", "" };
        screen.text = "My document";
    }

    // Shows a sheet of these rows and taps the row of that title, as the person does.
    void choose(std::span<const SheetRow> rows, const std::string& title)
    {
        // The sheet gets a copy of the rows and the actions' handler, which must not keep the
        // actions alive: once they are released, a tap runs nothing.
        auto shown = CommandSheet::create({ rows.begin(), rows.end() }, actions->handler());
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SheetRow& candidate) { return candidate.title == title; });
        // ASSERT here only returns from choose, so a wrong title taps nothing and the caller's
        // check of asked fails as well.
        ASSERT_NE(row, rows.end()) << title;
        shown->sheet()->showInView(nullptr);
        // The button index is the row's position in rows, which holds because the sheet keeps the
        // rows' order, as the first test shows.
        shown->sheet()->tapButton(static_cast<int>(std::distance(rows.begin(), row)));
    }

    // Virtual time lets a test move past delayed work, such as the shortening script, without
    // waiting.
    testsupport::VirtualTime time;
    FakeCommandSheetRoles screen;
    // The same fake is passed for three roles and wrapped for the fourth, so every role's call
    // lands in screen.asked in order.
    std::shared_ptr<CommandSheetActions> actions { std::make_shared<CommandSheetActions>(
        screen, screen, screen, CommandSheetRoles::playedBy(screen)) };
};

const std::vector<SheetRow> kDeleteRows = sheetrows::deleteConfirmation("Delete Scribel");

// PNG bytes of a blank 40 by 20 bitmap for the picture server; a failed encoding gives an empty
// string.
std::string sheetPictureBytes()
{
    auto context = BitmapContext::createForImage(Size { 40, 20 }, true);
    auto png = Image::withBitmap(context->makeImage())->pngData();
    return png.ok() ? std::string(png.value().begin(), png.value().end()) : std::string();
}

}

TEST(CommandSheetAlone, AHoldShowsTheRowsOfWhatItFound)
{
    using C = SheetCommand;
    // Link rows come in this order, and a picture inside a link shows the link rows first, then
    // the picture rows.
    const std::vector<C> link { C::OpenInNewWindow, C::OpenInSystemBrowser, C::PostLinkToMicroblog, C::ShareLinkToSocialNetwork,
        C::MailLink, C::CopyLink };
    const std::vector<C> picture { C::SavePicture, C::LauncherWallpaper, C::CopyPicture };
    struct Case {
        const char* name;
        HeldElements held;
        std::vector<C> commands;
    };
    std::vector<C> linkedPicture = link;
    linkedPicture.insert(linkedPicture.end(), picture.begin(), picture.end());
    const Case cases[] = {
        { "a link", { .link = true }, link },
        { "a picture", { .picture = true }, picture },
        { "a PDF page", { .pdf = true }, { C::SavePDF } },
        { "a picture inside a link", { .link = true, .picture = true }, linkedPicture },
        { "nothing", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = sheetrows::forHold(c.held);
        // An empty handler: this case reads titles and commands only and taps nothing.
        auto shown = CommandSheet::create(rows, {});
        // The sheet adds no button of its own: the count equals the rows, zero for a hold on
        // nothing.
        ASSERT_EQ(shown->sheet()->numberOfButtons(), c.commands.size());
        for (std::size_t index = 0; index < c.commands.size(); ++index) {
            const int button = static_cast<int>(index);
            EXPECT_EQ(shown->sheet()->buttonTitleAtIndex(button), rows[index].title);
            EXPECT_EQ(shown->commandAt(button), c.commands[index]);
        }
        // A closing without a button has no command.
        EXPECT_EQ(shown->commandAt(-1), std::nullopt);
        // One past the last row gives no command, as -1 does, so commandAt bounds both ends.
        EXPECT_EQ(shown->commandAt(static_cast<int>(c.commands.size())), std::nullopt);
    }
}

TEST(CommandSheetAlone, EachRowReachesTheRoleThatCarriesItOut)
{
    struct Case {
        std::span<const SheetRow> rows;
        const char* title;
        bool maximized;
        std::vector<std::string> asked;
    };
    // Each case lists the fake's calls in order: hideCortain before the action where the row hides
    // the curtain, sheetClosed last; the 2, the link, its text and My document come from the
    // fixture.
    const Case cases[] = {
        { sheetrows::kLink, "Open in New Window", false, { "hideCortain", "openURLInNewWindow http://a.test/x", "sheetClosed" } },
        { sheetrows::kLink, "Post Link to Twitter", false, { "hideCortain", "awaitShortenedLink 2", "sheetClosed" } },
        { sheetrows::kLink, "Share Link to Facebook", false,
            { "hideCortain", "facebookPostLink_textLink http://a.test/x A text", "sheetClosed" } },
        // A maximized document steps back first so the share page shows beside it.
        { sheetrows::kLink, "Post Link to Twitter", true,
            { "hideCortain", "maximizeMinimizeScribel", "awaitShortenedLink 2", "sheetClosed" } },
        { sheetrows::kLink, "Share Link to Facebook", true,
            { "hideCortain", "maximizeMinimizeScribel", "facebookPostLink_textLink http://a.test/x A text", "sheetClosed" } },
        // The mail comes up over the curtain.
        { sheetrows::kLink, "Send Link by email", false, { "emailLinkContextMenu_textLink http://a.test/x A text", "sheetClosed" } },
        { sheetrows::kPDF, "Save PDF Document", false, { "hideCortain", "saveReadLaterOfflineSoon 2", "sheetClosed" } },
        { sheetrows::kDocumentOptions, "Send Scribel by email", false, { "hideCortain", "emailScribel", "sheetClosed" } },
        { sheetrows::kDocumentOptions, "Web Preview", false, { "hideCortain", "previewHTMLScribel", "sheetClosed" } },
        { sheetrows::kDocumentOptions, "Susan", false, { "hideCortain", "makeRemoteTTS_lang My document EnglishUs", "sheetClosed" } },
        { sheetrows::kDocumentOptions, "Kate", false, { "hideCortain", "makeRemoteTTS_lang My document EnglishGb", "sheetClosed" } },
        { sheetrows::kDocumentOptions, "Toggle Full Screen", false, { "hideCortain", "maximizeMinimizeScribel", "sheetClosed" } },
        { sheetrows::kDocumentOptions, "Minimize Scribel", false, { "hideCortain", "minimizeScribelToolbar", "sheetClosed" } },
        { kDeleteRows, "Delete Scribel", false, { "deletePendingDocument", "sheetClosed" } },
        { kDeleteRows, "CANCEL", false, { "sheetClosed" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh fixture per case keeps one row's calls out of the next.
        AloneSheetCommands a;
        a.screen.maximized = c.maximized;
        a.choose(c.rows, c.title);
        EXPECT_EQ(a.screen.asked, c.asked);
    }
}

TEST(CommandSheetAlone, RowsThatLeaveTheScreenTakeThePressedLinkOrTheDocument)
{
    AloneSheetCommands a;
    std::vector<std::string> opened;
    // Records what would be opened outside the app; the handler is cleared right after the one row
    // that needs it.
    URLOpener::setHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    a.choose(sheetrows::kLink, "Open in Safari");
    URLOpener::setHandler({});
    EXPECT_EQ(opened, std::vector<std::string> { "http://a.test/x" });

    a.choose(sheetrows::kLink, "Copy Link");
    // Copy rows write the general pasteboard: first the link's address, then the document's text
    // in its place.
    EXPECT_EQ(Pasteboard::general().string().value_or(""), "http://a.test/x");
    a.choose(sheetrows::kDocumentOptions, "Copy Scribel");
    EXPECT_EQ(Pasteboard::general().string().value_or(""), "My document");

    // The shortening script runs in the current pane, asked for the pressed link.
    a.choose(sheetrows::kLink, "Post Link to Twitter");
    // The shortening waits, so a second of virtual time passes first; current pane 2 is panes[1],
    // where the call built from the link and its text ran exactly once.
    a.time.advance(1);
    EXPECT_EQ(testsupport::timesEvaluated(a.screen.panes[1], browser::shortLinkCall("http://a.test/x", "A text")), 1);

    // Without a document's text view there is nothing to read.
    a.screen.hasTextView = false;
    // asked is cleared so only the voice row's calls remain: without a text view it still hides
    // the curtain and closes the sheet, asking nothing between.
    a.screen.asked.clear();
    a.choose(sheetrows::kDocumentOptions, "Susan");
    EXPECT_EQ(a.screen.asked, (std::vector<std::string> { "hideCortain", "sheetClosed" }));
}

TEST(CommandSheetAlone, OfflineTheRowsThatNeedTheNetworkOnlySaySo)
{
    struct Case {
        std::span<const SheetRow> rows;
        const char* title;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        // The sheet stays taken as up: the person may choose again.
        { sheetrows::kLink, "Open in Safari", { "hideCortain", "noNetworkAlert" } },
        { sheetrows::kLink, "Post Link to Twitter", { "hideCortain", "noNetworkAlert" } },
        { sheetrows::kPicture, "Save Picture in Photos", { "hideCortain", "noNetworkAlert" } },
        { sheetrows::kPDF, "Save PDF Document", { "hideCortain", "noNetworkAlert" } },
        // Rows that need no network run as ever.
        { sheetrows::kLink, "Open in New Window", { "hideCortain", "openURLInNewWindow http://a.test/x", "sheetClosed" } },
        { sheetrows::kLink, "Send Link by email", { "emailLinkContextMenu_textLink http://a.test/x A text", "sheetClosed" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        AloneSheetCommands a;
        // The only change from the online table, so any difference in asked comes from the offline
        // check.
        a.screen.connected = false;
        a.choose(c.rows, c.title);
        EXPECT_EQ(a.screen.asked, c.asked);
    }
}

TEST(CommandSheetAlone, ASheetClosedWithoutAChoiceOrChosenWhenNoneMayRunRunsNothing)
{
    const std::vector<std::string> onlyClosed { "sheetClosed" };
    {
        SCOPED_TRACE("tapped outside");
        AloneSheetCommands a;
        auto shown = CommandSheet::create(sheetrows::forHold({ .link = true }), a.actions->handler());
        shown->sheet()->showInView(nullptr);
        // A tap outside closes with no command, and the handler runs only the closing call.
        shown->sheet()->tapOutside();
        EXPECT_EQ(a.screen.asked, onlyClosed);
    }
    {
        SCOPED_TRACE("a sketch is painted");
        AloneSheetCommands a;
        // While a sketch is painted, even a row that needs no network is dropped, and the curtain
        // is not hidden.
        a.screen.paintingSketch = true;
        a.choose(sheetrows::kLink, "Open in New Window");
        EXPECT_EQ(a.screen.asked, onlyClosed);
    }
    {
        SCOPED_TRACE("the feature is gone");
        AloneSheetCommands a;
        // A link hold gives the link rows, so button 0 below is Open in New Window.
        auto shown = CommandSheet::create(sheetrows::forHold({ .link = true }), a.actions->handler());
        // Releases the fixture's actions before the tap: the handler finds them gone and records
        // not even the closing.
        a.actions.reset();
        shown->sheet()->showInView(nullptr);
        shown->sheet()->tapButton(0);
        EXPECT_TRUE(a.screen.asked.empty());
    }
}

TEST(CommandSheetAlone, APictureRowActsOnceThePictureArrives)
{
    peers::OriginServer server;
    peers::Answer picture;
    picture.headers.push_back({ "Content-Type", "image/png" });
    picture.body = sheetPictureBytes();
    server.route("/p.png", picture);

    struct Case {
        const char* path;
        std::string told;
    };
    // The picture is 40 by 20, yet the launcher is given 768x768; /missing.png has no route, so
    // its download fails and only the notice is told.
    const Case cases[] = {
        { "/p.png", "setLauncherBackground 768x768" },
        // The old background stays; the person learns why.
        { "/missing.png", std::string("tell ") + browser::kPictureNotDownloadedNotice },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        AloneSheetCommands a;
        a.screen.pressed.imgSrc = server.url(c.path);
        a.choose(sheetrows::kPicture, "Lumorande Wallpaper");
        // Right after the tap only the curtain and the closing are recorded; the picture's outcome
        // comes later, from the download.
        EXPECT_EQ(a.screen.asked, (std::vector<std::string> { "hideCortain", "sheetClosed" }));
        // runUntil serves the loop until a third call is recorded, so the outcome is checked only
        // once it has come.
        EXPECT_TRUE(testsupport::runUntil([&] { return a.screen.asked.size() == 3; }));
        EXPECT_EQ(a.screen.asked.back(), c.told);
    }
}
