// The action sheets' one handler: the sheets' rows reaching their commands, the elements
// under a long press, offline refusals and the picture commands against a loopback server.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/CommandSheet.h"

#include "browser/InPageScripts.h"
#include "browser/PagePicture.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "mainscreen/Halo.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/Sharing.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"
#include "support/TestSupport.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>

using namespace platform;
using platform::headless::WebViewDouble;

namespace {

// Each test gets its own screen with the network reported as connected and the contextual sheet
// shown, so a test can check whether a command hid the sheet or left it up.
struct MainScreen {
    MainScreen()
    {
        main.networkMonitor().setConnected(true);
        main.halo().setContextualSheetVisible(true);
    }

    testsupport::MainScreenUnderTest& c() { return main; }

    // The row of that title from the screen's sheets, chosen from a sheet of its own.
    void choose(const std::string& title)
    {
        // Searches all four row tables by title; if the same title appears in several, the match
        // from the later table wins.
        std::optional<SheetRow> row;
        for (auto rows : { std::span<const SheetRow>(sheetrows::kLink), std::span<const SheetRow>(sheetrows::kPicture),
                 std::span<const SheetRow>(sheetrows::kPDF), std::span<const SheetRow>(sheetrows::kDocumentOptions) }) {
            for (const auto& candidate : rows) {
                if (candidate.title == title)
                    row = candidate;
            }
        }
        // A failed ASSERT in this helper returns only from choose; the calling test goes on but is
        // marked as failed.
        ASSERT_TRUE(row) << title;
        // A one-row sheet wired to the screen's real handler, so clicking index 0 runs the same
        // path as tapping that row on screen.
        auto sheet = CommandSheet::create({ *row }, c().commandSheetActions().handler());
        sheet->actionSheet_clickedButtonAtIndex(*sheet->sheet(), 0);
        // Virtual time moves on after every choice, so timed work started by the command can come
        // due before the test checks its result.
        env.time.advance(1);
    }

    std::string pasteboardText() { return Pasteboard::general().string().value_or("<none>"); }

    std::vector<std::string> requestsOf(int n)
    {
        // Only a pane whose web view is the headless double reports its requests; any other pane
        // gives an empty list.
        auto web = std::dynamic_pointer_cast<WebViewDouble>(c().webPanes().pane(n)->views().webView);
        return web ? web->requestURLs() : std::vector<std::string>();
    }

    // Members are built in declaration order, so the start-up environment exists before the screen
    // under test and is torn down after it.
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

std::string pngBytes()
{
    // A 40×20 bitmap, deliberately not square, encoded as PNG; if encoding fails, the body is
    // empty.
    auto context = BitmapContext::createForImage(Size { 40, 20 }, true);
    auto png = Image::withBitmap(context->makeImage())->pngData();
    return png.ok() ? std::string(png.value().begin(), png.value().end()) : std::string();
}

}

TEST(ActionSheets, LinkEntriesGiveTheLinkAndItsTextToTheLinkRows)
{
    struct Case {
        const char* name;
        const char* tags;
        const char* copied;
    };
    // Entries are separated by "::" and fields by "||", with the kind first. In the escaped case,
    // one round of unescaping turns %3A into ':' and %2520 into %20, so the address keeps its own
    // escapes.
    const Case cases[] = {
        { "plain link", "A||http://a.test/x||Text", "http://a.test/x" },
        { "new window prefix dropped", "A||newWindow:http://b.test/||B", "http://b.test/" },
        { "link inside a picture", "IMG||http://i.test/p.png::A||http://c.test/||C", "http://c.test/" },
        { "the last link wins", "A||http://first.test/||1::A||http://last.test/", "http://last.test/" },
        { "no link copies nothing", "IMG||http://i.test/p.png", "" },
        // As the page sends it: escaped once, with the address's own escapes inside.
        { "escaped link", "A||http%3A%2F%2Fd.test%2Fa%2520b%252Fc%3Fq%3D%2526||D", "http://d.test/a%20b%2Fc?q=%26" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh screen per case, so neither the pasteboard nor the sheet flag carries over
        // between cases.
        MainScreen screen;
        screen.c().halo().setSelectedWebTagsString(test.tags);
        screen.choose("Copy Link");
        EXPECT_EQ(screen.pasteboardText(), test.copied);
        // Running a command hides the contextual sheet.
        EXPECT_FALSE(screen.c().halo().isContextualSheetVisible());
    }
}

TEST(ActionSheets, TitlesReachTheirCommands)
{
    MainScreen screen;
    screen.c().halo().setSelectedWebTagsString("A||http://open.test/page||Open");
    screen.c().webPanes().setCurrentLumorandeViewId(1);
    screen.choose("Open in New Window");
    // With view 1 current, the new window is expected to appear as pane 3 and to load the link
    // there.
    EXPECT_EQ(screen.requestsOf(3).back(), "http://open.test/page");

    std::vector<std::string> opened;
    // Opened addresses are recorded instead of leaving the process; returning true reports the
    // open as done.
    URLOpener::setHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    screen.choose("Open in Safari");
    // A feed entry's command link is not a page of its own; without its article field it
    // opens nothing.
    screen.c().halo().setSelectedWebTagsString("A||lumorande://RSSitemDetail");
    screen.choose("Open in Safari");
    EXPECT_EQ(opened, std::vector<std::string> { "http://open.test/page" });

    // The editor may have no text view bound; a fresh one is put in its outlet so the copy command
    // has text to read.
    if (!screen.c().documentEditor().textView())
        screen.c().documentEditor().outletsForBinding().scribelContentTextView = TextView::create();
    screen.c().documentEditor().textView()->setText("My document");
    screen.choose("Copy Scribel");
    EXPECT_EQ(screen.pasteboardText(), "My document");
}

TEST(ActionSheets, OfflineRowsAlertAndLeaveTheSheetFlag)
{
    MainScreen screen;
    screen.c().networkMonitor().setConnected(false);
    // Each of these titles is refused while offline. The sheet is set visible before each choice,
    // so every title is checked on its own.
    for (const char* title : { "Save Picture in Photos", "Copy Picture", "Open in Safari", "Save PDF Document", "Post Link to Twitter",
             "Share Link to Facebook" }) {
        SCOPED_TRACE(title);
        screen.c().halo().setContextualSheetVisible(true);
        screen.choose(title);
        // A refused command leaves the sheet flag set, unlike a command that ran.
        EXPECT_TRUE(screen.c().halo().isContextualSheetVisible());
        ASSERT_FALSE(ToastManager::sharedManager().shownButtons().empty());
        EXPECT_EQ(ToastManager::sharedManager().shownButtons().back()->notification()->description(), "Not connected to the Internet.");
    }
}

TEST(ActionSheets, NoChoiceAndTheSketchEditorRunNothing)
{
    MainScreen screen;
    screen.c().halo().setSelectedWebTagsString("A||http://a.test/");
    Pasteboard::general().setString("before");

    // Index 5 of the link table is expected to be the copy command; the ASSERT catches a reordered
    // table before the test runs.
    auto sheet = CommandSheet::create({ sheetrows::kLink[5] }, screen.c().commandSheetActions().handler());
    ASSERT_EQ(sheet->commandAt(0), SheetCommand::CopyLink);
    // -1 stands for no row chosen: nothing is copied, yet the sheet is still hidden.
    screen.c().commandSheetActions().run(*sheet, -1);
    EXPECT_EQ(screen.pasteboardText(), "before");
    EXPECT_FALSE(screen.c().halo().isContextualSheetVisible());

    screen.c().halo().setContextualSheetVisible(true);
    // In painting mode a chosen command copies nothing but still hides the sheet.
    screen.c().sketch().toggleEditor();
    ASSERT_TRUE(screen.c().sketch().isPaintingMode());
    screen.choose("Copy Link");
    EXPECT_EQ(screen.pasteboardText(), "before");
    EXPECT_FALSE(screen.c().halo().isContextualSheetVisible());
}

TEST(ActionSheets, WallpaperIsASquareWrittenToTheDocumentsFolder)
{
    peers::OriginServer server;
    peers::Answer picture;
    picture.headers.push_back({ "Content-Type", "image/png" });
    picture.body = pngBytes();
    // Only /p.png has a route, so /missing.png fails on this server.
    server.route("/p.png", picture);

    MainScreen screen;
    // The launcher gets a background view, so the wallpaper has somewhere to be shown.
    screen.c().launcher().outletsForBinding().launcherBackground = std::make_shared<ImageView>();
    screen.c().halo().setSelectedWebTagsString("IMG||" + server.url("/p.png"));
    screen.choose("Lumorande Wallpaper");

    // The download is asynchronous, so the run loop turns until the image shows up.
    ASSERT_TRUE(testsupport::runUntil([&] { return screen.c().launcher().views().launcherBackground->image() != nullptr; }));
    auto shown = screen.c().launcher().views().launcherBackground->image();
    // The 40×20 source comes out as a 768×768 square.
    EXPECT_EQ(shown->size().width, 768);
    EXPECT_EQ(shown->size().height, 768);
    std::string written = path::appendingPathComponent(Folders::documents(), "background.png");
    ASSERT_TRUE(FileManager::fileExists(written));
    EXPECT_TRUE(Image::load(written).ok());

    // A picture that cannot be fetched keeps the old background, on screen and on disk,
    // and says so.
    auto before = FileManager::readData(written);
    ASSERT_TRUE(before.ok());
    screen.c().halo().setSelectedWebTagsString("IMG||" + server.url("/missing.png"));
    screen.choose("Lumorande Wallpaper");
    // Scans all shown notices rather than only the last, in case others are on screen as well.
    auto told = [] {
        const auto& shown = ToastManager::sharedManager().shownButtons();
        return std::any_of(shown.begin(), shown.end(),
            [](const auto& button) { return button->notification()->description() == "The picture could not be downloaded."; });
    };
    EXPECT_TRUE(testsupport::runUntil(told));
    // The pointer compare checks that the very same image object is still shown.
    EXPECT_EQ(screen.c().launcher().views().launcherBackground->image(), shown);
    auto after = FileManager::readData(written);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), before.value());
}

// The picture commands of the sheet and of the halo say what became of the picture: saved
// or copied only when it came and the album took it.
TEST(ActionSheets, PictureCommandsSayWhatBecameOfThePicture)
{
    peers::OriginServer server;
    peers::Answer picture;
    picture.headers.push_back({ "Content-Type", "image/png" });
    picture.body = pngBytes();
    server.route("/p.png", picture);

    MainScreen screen;
    const std::string album = path::appendingPathComponent(Folders::documents(), "album");
    // A file where the album's folder should be: the album refuses the picture.
    const std::string refusing = path::appendingPathComponent(Folders::documents(), "not-a-folder");
    ASSERT_TRUE(FileManager::writeText(refusing, "x").ok());

    enum class Via { Sheet, Halo };
    struct Case {
        const char* name;
        Via via;
        const char* command;
        const char* path;
        bool albumRefuses;
        const char* notice;
        bool saved;
        const char* copied;
    };
    // A null copied entry means the pasteboard keeps "before". Copying a picture that never came
    // still copies its address, but under a different notice.
    const Case cases[] = {
        { "sheet save", Via::Sheet, "Save Picture in Photos", "/p.png", false, browser::kPictureSavedNotice, true, nullptr },
        { "sheet save, nothing fetched", Via::Sheet, "Save Picture in Photos", "/missing.png", false, browser::kPictureNotDownloadedNotice,
            false, nullptr },
        { "sheet save, album refuses", Via::Sheet, "Save Picture in Photos", "/p.png", true, browser::kPictureNotSavedNotice, false,
            nullptr },
        { "sheet copy", Via::Sheet, "Copy Picture", "/p.png", false, browser::kPictureCopiedNotice, false, "/p.png" },
        { "sheet copy, nothing fetched", Via::Sheet, "Copy Picture", "/missing.png", false, browser::kPictureAddressCopiedNotice, false,
            "/missing.png" },
        { "halo save", Via::Halo, "saveImageKey", "/p.png", false, browser::kPictureSavedNotice, true, nullptr },
        { "halo save, nothing fetched", Via::Halo, "saveImageKey", "/missing.png", false, browser::kPictureNotDownloadedNotice, false,
            nullptr },
        { "halo save, album refuses", Via::Halo, "saveImageKey", "/p.png", true, browser::kPictureNotSavedNotice, false, nullptr },
        { "halo copy", Via::Halo, "copyImageKey", "/p.png", false, browser::kPictureCopiedNotice, false, "/p.png" },
        { "halo copy, nothing fetched", Via::Halo, "copyImageKey", "/missing.png", false, browser::kPictureAddressCopiedNotice, false,
            "/missing.png" },
    };
    // Counts notices with this text. Each case waits for the count to rise above its earlier
    // value, since the same text may linger from a previous case.
    auto timesShown = [](const std::string& notice) {
        const auto& shown = ToastManager::sharedManager().shownButtons();
        return std::count_if(
            shown.begin(), shown.end(), [&](const auto& button) { return button->notification()->description() == notice; });
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The photo count is taken in the real album first. The refusing path is set only for the
        // command, and the album is restored before counting again.
        Settings::set("photos.folder", album);
        const auto photos = PhotoLibrary::imagePaths().size();
        Settings::set("photos.folder", test.albumRefuses ? refusing : album);
        Pasteboard::general().setString("before");
        const auto before = timesShown(test.notice);
        screen.c().halo().setSelectedWebTagsString("IMG||" + server.url(test.path));
        if (test.via == Via::Sheet) {
            screen.c().halo().setContextualSheetVisible(true);
            screen.choose(test.command);
        } else {
            // Halo commands are pressed from its menu, which is made visible first.
            screen.c().halo().setMenuVisible(true);
            screen.c().pressHaloCommand(test.command);
        }
        EXPECT_TRUE(testsupport::runUntil([&] { return timesShown(test.notice) > before; }));
        Settings::set("photos.folder", album);
        // Exactly one new photo appears, and only in the cases marked as saved.
        EXPECT_EQ(PhotoLibrary::imagePaths().size(), photos + (test.saved ? 1 : 0));
        EXPECT_EQ(screen.pasteboardText(), test.copied ? server.url(test.copied) : std::string("before"));
        // One notice shows at a time: this one fades before the next case.
        screen.env.time.advance(6);
        // Waits at most briefly for the notices to clear; the result is not checked.
        testsupport::runUntil([] { return ToastManager::sharedManager().shownButtons().empty(); }, 1);
    }
    // The setting is removed so that later tests see no album folder.
    Settings::remove("photos.folder");
}

TEST(ActionSheets, AMicroblogPostSharesTheLinkTheShorteningServiceGives)
{
    peers::OriginServer server;
    // The shortening route always answers with the same short link.
    server.route("/v4/shorten", peers::Answer::text(R"({"link":"https://sho.rt/x7"})", "application/json"));
    struct Case {
        const char* name;
        bool service;
        const char* shared;
    };
    const Case cases[] = {
        { "shortened", true, "sho.rt" },
        { "no service: the page's own link", false, "long.test" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MainScreen screen;
        Settings::set("shorten.scheme", "http");
        // An empty host means there is no service, so the share falls back to the page's own link.
        Settings::set("shorten.host", test.service ? "127.0.0.1:" + std::to_string(server.port()) : "");
        Settings::set("shorten.key", "s3cret");
        screen.c().webPanes().setCurrentLumorandeViewId(1);
        // The link text holds an apostrophe and double quotes, to check how the text is escaped in
        // the script call.
        screen.c().halo().setSelectedWebTagsString("A||http://long.test/story?id=1||It's \"long\"");
        screen.choose("Post Link to Twitter");
        auto first = std::dynamic_pointer_cast<WebViewDouble>(screen.c().webPanes().pane(1)->views().webView);
        const auto& scripts = first->evaluatedScripts();
        ASSERT_GE(scripts.size(), 2u);
        // The shortening script is evaluated just before the call, and the quotes in the text are
        // escaped as \" inside the call's string argument.
        EXPECT_EQ(scripts[scripts.size() - 2], screen.c().inPageScripts().bitlyJS());
        EXPECT_EQ(scripts.back(), "getShortLink(\"http://long.test/story?id=1\",\"It's \\\"long\\\"\")");

        const std::size_t before = server.requestCount();
        const std::string message = R"({"shorten":"http://long.test/story?id=1","text":"It's \"long\""})";
        // The same answer arrives twice; the request count below checks that only one share
        // request results.
        for (int twice = 0; twice < 2; ++twice) {
            // The page posts its answer to the screen.
            first->delegate()->webView_didReceiveScriptMessage(*first, message);
            // Turns the run loop in 0.05 steps, up to 200 turns, while a shortening is still in
            // progress.
            for (int turn = 0; turn < 200 && screen.c().sharing().isShorteningLink(); ++turn)
                RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
            screen.env.time.advance(1);
        }
        EXPECT_EQ(server.requestCount(), before + (test.service ? 1 : 0)) << "the share is asked for once";
        if (test.service) {
            // The configured key is sent as a bearer token.
            EXPECT_EQ(server.requests().back().header("Authorization").value_or(""), "Bearer s3cret");
        }
        auto shown = screen.requestsOf(2);
        // Exactly one request in pane 2 carries the expected host, so the share page is opened
        // once.
        ASSERT_EQ(
            std::count_if(shown.begin(), shown.end(), [&](const std::string& url) { return url.find(test.shared) != std::string::npos; }),
            1)
            << (shown.empty() ? "" : shown.back());
    }
}

// A picture that is slow to come holds nothing up: the run loop turns while it loads, and
// the copy lands once it has arrived.
TEST(ActionSheets, PicturesLoadWhileTheRunLoopTurns)
{
    peers::OriginServer server;
    peers::Answer slow;
    slow.headers.push_back({ "Content-Type", "image/png" });
    slow.body = pngBytes();
    // The server sends 8 bytes of the body and then holds the rest until releaseStalls is called.
    slow.cut = peers::Answer::Cut::Stall;
    slow.cutAfter = 8;
    server.route("/slow.png", slow);

    MainScreen screen;
    Pasteboard::general().setString("before");
    screen.c().halo().setSelectedWebTagsString("IMG||" + server.url("/slow.png"));
    screen.choose("Copy Picture");
    // Waits until the request has reached the server, so the load is known to be underway.
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 1; }));

    bool turned = false;
    // A posted task that runs shows the run loop is not blocked by the pending load.
    RunLoop::main()->post([&] { turned = true; });
    ASSERT_TRUE(testsupport::runUntil([&] { return turned; })) << "the run loop turns while the picture loads";
    // Nothing has been copied yet while the body is held back.
    EXPECT_EQ(screen.pasteboardText(), "before");
    EXPECT_FALSE(Pasteboard::general().image());

    // Once the rest of the body arrives, the image lands on the pasteboard along with its address
    // as text.
    server.releaseStalls();
    ASSERT_TRUE(testsupport::runUntil([&] { return Pasteboard::general().image() != nullptr; }));
    EXPECT_EQ(screen.pasteboardText(), server.url("/slow.png"));
}
