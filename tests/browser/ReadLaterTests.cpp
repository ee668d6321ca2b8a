// Read-later copies of a pane's page: the record, the item folder with the page text in
// UTF-16 and the images fetched from a loopback server while the screen goes on working,
// read back from the files as an offline reader would.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/LoadFilter.h"
#include "browser/PaneLayout.h"
#include "browser/ReadLaterImages.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "library/DbManager.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"

#include "peers/OriginServer.h"
#include "support/TestSupport.h"

#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace platform;

namespace {

// How often a load of the address started in any pane.
int startsOf(const headless::WebViewWorld& world, const std::string& address)
{
    // Each journal line equal to "start " plus the address adds one, as the comparison's bool
    // converts to 0 or 1.
    int starts = 0;
    for (auto& text : world.journalTexts())
        starts += text == "start " + address;
    return starts;
}

std::string fileBytes(const std::string& path)
{
    // Read in binary so the byte-order mark and UTF-16 bytes come back unchanged; if the file
    // cannot be opened the result is empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}

TEST(ReadLater, AnHTMLCopyKeepsTheTextAndTheImagesByPosition)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    main.networkMonitor().setConnected(true);

    // One picture from the resources is served both as PNG and as JPEG, so the sizes of the saved
    // images can be compared with it.
    auto picture = Image::load(std::string(TELLORA_RESOURCES_DIR) + "/Default.png");
    ASSERT_TRUE(picture);
    auto png = picture.value()->pngData().value();
    auto jpeg = picture.value()->jpegData(0.8).value();
    peers::OriginServer server;
    server.route("/img/a.png", peers::Answer::text(std::string(png.begin(), png.end()), "image/png"));
    server.route("/img/c.jpg", peers::Answer::text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
    // The GIF answer is only a short header, not a whole picture.
    server.route("/img/b.gif", peers::Answer::text("GIF89a", "image/gif"));
    // Positions in the list run 0 to 3: a PNG, the GIF, a JPEG and a file address, each followed
    // by a comma. Saved images are named readLaterIMG- plus their position.
    std::string list
        = server.url("/img/a.png") + "," + server.url("/img/b.gif") + "," + server.url("/img/c.jpg") + ",file:///etc/passwd.png,";

    auto& page = env.world->page("http://site.test/article");
    page.html = "<html><head><title>Tides</title></head><body><p>Hello</p></body></html>";
    // The page answers the image-list script with the list and the body-markup script with markup
    // whose sources already name the saved files by position; the empty source keeps position 1 in
    // its place. Other scripts get no reply from this handler.
    page.scriptHandler = [list](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script.starts_with("changeImg("))
            return headless::ScriptReply(list);
        if (call.script == "document.getElementsByTagName('body')[0].innerHTML")
            return headless::ScriptReply("<p>Hello</p><img src=\"readLaterIMG-0.png\"><img src=\"\"><img src=\"readLaterIMG-2.jpg\">");
        return std::nullopt;
    };
    const PaneViews& third = main.webPanes().pane(3)->views();
    third.webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/article")));
    // One second of virtual time lets the load finish before the save.
    env.time.advance(1);

    // The new record is appended, so it is found at the index equal to the count before the save.
    int before = main.library().getLumoRecordsCount("readlater_table");
    main.readingList().saveReadLaterOffline(3);
    // The page gives its markup on a later turn.
    env.time.advance(0.1);
    ASSERT_EQ(main.library().getLumoRecordsCount("readlater_table"), before + 1);
    LumoItem record = main.library().getLumoRecordAt_tableName(before, "readlater_table");
    EXPECT_EQ(record.title, "Tides");
    EXPECT_EQ(record.url1, "http://site.test/article");
    EXPECT_EQ(record.kType, "readLater");
    ASSERT_TRUE(record.kUUID && Folders::isUUIDForm(*record.kUUID));
    // The stored address is relative to the documents folder and lies in a folder named by the
    // record's identifier.
    EXPECT_EQ(record.offlineHTMLURL, "/.lumorande_docs/" + *record.kUUID + "/readLaterHTML.html");

    // The pane now reads the copy from its files, not the live page.
    std::string folder = Folders::documents() + "/.lumorande_docs/" + *record.kUUID + "/";
    // A further second lets the pane load the copy from its files.
    env.time.advance(1);
    auto shown = third.webView->request();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->url().absoluteString(), net::URL::fileURL(folder + "readLaterHTML.html").absoluteString());
    EXPECT_TRUE(main.readingList().isReaderActivated(3));
    EXPECT_TRUE(main.loadFilter().isOfflineHTML());
    std::string html = fileBytes(folder + "readLaterHTML.html");
    ASSERT_GE(html.size(), 2u);
    // The file starts with the byte-order mark of little-endian UTF-16, since the page text is
    // stored in UTF-16.
    EXPECT_EQ(html.substr(0, 2), "\xFF\xFE");
    auto text = encoding::decode(html, StringEncoding::Unicode);
    ASSERT_TRUE(text);
    // The written copy puts the title after the closing head, followed by the body markup as the
    // page gave it.
    EXPECT_NE(text.value().find("</style></head><title>Tides</title><p>Hello</p><img src=\"readLaterIMG-0.png\">"), std::string::npos);
    EXPECT_TRUE(FileManager::fileExists(folder + "thumbnail.png"));

    // The images arrive in the background; the copy is then shown again.
    for (int turn = 0;
         turn < 400 && !(FileManager::fileExists(folder + "readLaterIMG-0.png") && FileManager::fileExists(folder + "readLaterIMG-2.jpg"));
         ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    // The loop before waits up to 400 turns of 0.05 seconds of the real run loop for both image
    // files; these further turns let the work that follows their arrival run before the checks.
    for (int turn = 0; turn < 20; ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    auto first = Image::load(folder + "readLaterIMG-0.png");
    auto third_ = Image::load(folder + "readLaterIMG-2.jpg");
    ASSERT_TRUE(first);
    ASSERT_TRUE(third_);
    // The saved PNG keeps the width of the served picture.
    EXPECT_EQ(first.value()->pixelWidth(), picture.value()->pixelWidth());
    // No file exists for the GIF's position or the file address's position, and only two requests
    // reach the server.
    EXPECT_FALSE(FileManager::fileExists(folder + "readLaterIMG-1.png"));
    EXPECT_FALSE(FileManager::fileExists(folder + "readLaterIMG-3.png"));
    EXPECT_EQ(server.requestCount(), 2u);
    // With its images in, the copy is shown again from its files; the live page was
    // loaded once, before the copy was made.
    env.time.advance(1);
    // The live page started once; the copy started twice, once after it was saved and once after
    // the images came in.
    EXPECT_EQ(startsOf(*env.world, "http://site.test/article"), 1);
    EXPECT_EQ(startsOf(*env.world, net::URL::fileURL(folder + "readLaterHTML.html").absoluteString()), 2);
}

TEST(ReadLater, ASlowImageLeavesTheScreenWorkingAndTheCopyIsShownAgainOnceItIsIn)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    main.networkMonitor().setConnected(true);
    auto picture = Image::load(std::string(TELLORA_RESOURCES_DIR) + "/Default.png");
    ASSERT_TRUE(picture);
    auto png = picture.value()->pngData().value();
    peers::OriginServer server;
    // The image answer stalls part way, at the point set by cutAfter, and sends no more until
    // releaseStalls.
    peers::Answer slow = peers::Answer::text(std::string(png.begin(), png.end()), "image/png");
    slow.cut = peers::Answer::Cut::Stall;
    slow.cutAfter = 8;
    server.route("/img/slow.png", slow);
    const std::string list = server.url("/img/slow.png");
    auto& page = env.world->page("http://site.test/slow");
    page.scriptHandler = [list](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script.starts_with("changeImg("))
            return headless::ScriptReply(list);
        return std::nullopt;
    };
    const PaneViews& third = main.webPanes().pane(3)->views();
    third.webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/slow")));
    env.time.advance(1);
    const int before = main.library().getLumoRecordsCount("readlater_table");

    main.readingList().saveReadLaterOffline(3);
    env.time.advance(0.1);
    LumoItem record = main.library().getLumoRecordAt_tableName(before, "readlater_table");
    ASSERT_TRUE(record.kUUID);
    const std::string folder = Folders::documents() + "/.lumorande_docs/" + *record.kUUID + "/";
    const std::string copy = net::URL::fileURL(folder + "readLaterHTML.html").absoluteString();
    // Waits until the server holds the image request, so the fetch is under way and stalled.
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 1; }));
    // While the image is held back, the main run loop goes on with other work.
    bool turned = false;
    // A closure posted to the main run loop still runs while the image is held, showing the fetch
    // does not block the loop.
    RunLoop::main()->post([&] { turned = true; });
    ASSERT_TRUE(testsupport::runUntil([&] { return turned; }));
    // The copy still counts as under way and its image is not written yet.
    EXPECT_EQ(main.readingList().copiesUnderWay(), 1u);
    EXPECT_FALSE(FileManager::fileExists(folder + "readLaterIMG-0.png"));
    env.time.advance(1);
    // The copy is already shown once, without its image.
    EXPECT_EQ(startsOf(*env.world, copy), 1);

    // Releasing the stall lets the image finish; the copy then leaves the under-way count and is
    // shown a second time.
    server.releaseStalls();
    ASSERT_TRUE(testsupport::runUntil([&] { return main.readingList().copiesUnderWay() == 0; }));
    EXPECT_TRUE(FileManager::fileExists(folder + "readLaterIMG-0.png"));
    env.time.advance(1);
    EXPECT_EQ(startsOf(*env.world, copy), 2);
}

TEST(ReadLater, ImagesDroppedWithTheirCopyStopComingAndWriteNothing)
{
    mainscreentest::StartUpEnvironment env;
    peers::OriginServer server;
    // Both routes stall with an incomplete PNG body, so neither image can finish on its own.
    peers::Answer stalled = peers::Answer::text("\x89PNG never whole", "image/png");
    stalled.cut = peers::Answer::Cut::Stall;
    stalled.cutAfter = 4;
    server.route("/img/a.png", stalled);
    server.route("/img/b.png", stalled);
    const std::string identifier = makeUUIDString();
    bool finished = false;
    // The callback sets finished; the test checks it never runs once the images are dropped.
    auto images
        = ReadLaterImages::start(server.url("/img/a.png") + "," + server.url("/img/b.png") + ",", identifier, [&] { finished = true; });
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 1; }));
    // Only the first image has been asked for, and the fetch is still running.
    EXPECT_TRUE(images->isRunning());

    // Images come one after another: once dropped, the second is never asked for.
    images.reset();
    // The held answer is released only after the drop; the count staying at one and finished
    // staying false show the second image was never asked for and the callback never ran.
    server.releaseStalls();
    for (int turn = 0; turn < 10; ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(finished);
}

// The page lists its pictures' addresses as its document holds them: raw spaces, letters,
// brackets and bars, or escapes already made. Each is asked for once, escaped as browsers
// escape it, and lands in its place.
TEST(ReadLater, PicturesWhoseAddressesHoldRawCharactersAreFetched)
{
    mainscreentest::StartUpEnvironment env;
    auto picture = Image::load(std::string(TELLORA_RESOURCES_DIR) + "/Default.png");
    ASSERT_TRUE(picture);
    auto png = picture.value()->pngData().value();
    peers::OriginServer server;
    // Every target gets the same PNG, so each listed address yields an image.
    server.setHandler([&](const peers::RecordedRequest&) { return peers::Answer::text(std::string(png.begin(), png.end()), "image/png"); });
    // Each pair holds the address as the page lists it and the target the server must receive:
    // spaces, non-ASCII letters, brackets, bar and caret are percent-escaped, the accented letter
    // as its two UTF-8 bytes, and an address already escaped is sent as it is, not escaped twice.
    const std::pair<const char*, const char*> sources[] = {
        { "/img/a b.png", "/img/a%20b.png" },
        { "/img/caf\u00e9.png", "/img/caf%C3%A9.png" },
        { "/img/x[1]|^.png", "/img/x%5B1%5D%7C%5E.png" },
        { "/img/made%20already.png", "/img/made%20already.png" },
    };
    std::string list;
    // Every entry, the last included, is followed by a comma.
    for (const auto& [raw, asked] : sources)
        list += server.url(raw) + ",";
    const std::string identifier = makeUUIDString();
    const std::string folder = Folders::documents() + "/.lumorande_docs/" + identifier;
    // The item folder is made before the images start; the image files are looked for inside it.
    ASSERT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
    bool finished = false;
    auto images = ReadLaterImages::start(list, identifier, [&] { finished = true; });
    // Waits for the callback that marks the end of all fetches.
    ASSERT_TRUE(testsupport::runUntil([&] { return finished; }));

    std::vector<std::string> asked;
    for (const auto& request : server.requests())
        asked.push_back(request.target);
    std::vector<std::string> expected;
    for (const auto& source : sources)
        expected.emplace_back(source.second);
    // Requests arrive in list order, one for each picture.
    EXPECT_EQ(asked, expected);
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        // Every picture is saved with the .png ending under its position, whatever characters its
        // address holds.
        EXPECT_TRUE(FileManager::fileExists(folder + "/readLaterIMG-" + std::to_string(i) + ".png")) << sources[i].first;
    }
}

TEST(ReadLater, ACopyThatCannotBeCompletedLeavesNoRecordNoIconAndNoFolder)
{
    // Three PDF routes: one whole, one answered 404 and one that stalls part way.
    peers::OriginServer server;
    server.route("/paper.pdf", peers::Answer::text("%PDF-1.4 tiny", "application/pdf"));
    server.route("/gone.pdf", peers::Answer::statusOnly(404, "missing"));
    peers::Answer stalled = peers::Answer::text("%PDF-1.4 never whole", "application/pdf");
    stalled.cut = peers::Answer::Cut::Stall;
    stalled.cutAfter = 4;
    server.route("/stalled.pdf", stalled);
    struct Case {
        const char* name;
        std::string address;
        // The page text the copy is written from; text that is not UTF-8 cannot be written.
        std::string body;
        bool kept;
        const char* file;
    };
    // Only the whole PDF is kept; the other cases must end with no record, no launcher icon, no
    // new folder and a notice. PDF cases give an empty page body.
    const Case cases[] = {
        { "PDF", server.url("/paper.pdf"), "", true, "doc.pdf" },
        { "PDF answered 404", server.url("/gone.pdf"), "", false, "doc.pdf" },
        { "PDF that stops coming", server.url("/stalled.pdf"), "", false, "doc.pdf" },
        { "page that cannot be written", "http://site.test/odd", "<p>\xff\xfe</p>", false, "readLaterHTML.html" },
    };
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    main.networkMonitor().setConnected(true);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The toast manager is reset so only this case's notices are searched.
        ToastManager::resetSharedManager();
        std::string body = test.body;
        // The body is copied into the handler so each case's page answers with its own text.
        env.world->page(test.address).scriptHandler = [body](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
            if (call.script == "document.getElementsByTagName('body')[0].innerHTML")
                return headless::ScriptReply(body);
            return std::nullopt;
        };
        const PaneViews& third = main.webPanes().pane(3)->views();
        third.webView->loadRequest(net::URLRequest(*net::URL::parse(test.address)));
        env.time.advance(1);
        const int before = main.library().getLumoRecordsCount("readlater_table");
        // Folders are counted before the save, to compare with the count after.
        auto folders = FileManager::contentsOfDirectory(Folders::documents() + "/.lumorande_docs");
        ASSERT_TRUE(folders.ok());

        main.readingList().saveReadLaterOffline(3);
        const bool pdf = test.address.ends_with(".pdf");
        if (pdf) {
            // The PDF is fetched without holding up the main thread: nothing is stored yet.
            EXPECT_EQ(main.readingList().copiesUnderWay(), 1u);
            EXPECT_EQ(main.library().getLumoRecordsCount("readlater_table"), before);
        }
        // Up to 100 turns of 0.05 seconds of the real run loop, stopping as soon as no copy is
        // under way.
        for (int turn = 0; turn < 100 && main.readingList().copiesUnderWay(); ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        // A download that stops coming ends with the request's time-out.
        if (main.readingList().copiesUnderWay())
            env.time.advance(61);
        // After the wait and, where needed, the time-out, no copy is left under way in any case.
        EXPECT_EQ(main.readingList().copiesUnderWay(), 0u);

        EXPECT_EQ(main.library().getLumoRecordsCount("readlater_table"), before + (test.kept ? 1 : 0));
        auto after = FileManager::contentsOfDirectory(Folders::documents() + "/.lumorande_docs");
        ASSERT_TRUE(after.ok());
        EXPECT_EQ(after.value().size(), folders.value().size() + (test.kept ? 1 : 0));
        bool hasIcon = false;
        // The launcher's read-later icon carries its record's index as its tag, so an icon tagged
        // with before belongs to this copy.
        for (auto& child : main.launcher().views().readLaterScrollView->subviews())
            hasIcon = hasIcon || child->tag() == before;
        EXPECT_EQ(hasIcon, test.kept);
        if (test.kept) {
            LumoItem record = main.library().getLumoRecordAt_tableName(before, "readlater_table");
            ASSERT_TRUE(record.kUUID);
            auto copy = FileManager::readText(Folders::documents() + "/.lumorande_docs/" + *record.kUUID + "/" + test.file);
            ASSERT_TRUE(copy.ok());
            // The kept PDF is stored exactly as served.
            EXPECT_EQ(copy.value(), "%PDF-1.4 tiny");
        } else {
            bool told = false;
            for (auto& button : ToastManager::sharedManager().shownButtons())
                told = told || button->notification()->description() == "The page could not be saved for reading offline.";
            EXPECT_TRUE(told);
        }
    }
    // The stalled answer still held by the server is released at the end.
    server.releaseStalls();
}

TEST(ReadLater, ThePaneBarSaveButtonCopiesThePaneASecondLaterWithThePaneShownWhole)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    auto& c = main;
    // H, the screen's usable height, is the base of every expected pane origin.
    const double H = c.availableHeight();
    // Origins are listed for panes one, two and three. For pane 3, pane one sits at H-88 and pane
    // two at H-132 half a second after the press, then at H-44 and H-88 at capture; for pane 2
    // only pane one moves. The copied pane's origin is 0 throughout.
    struct Case {
        int pane;
        std::array<double, 3> prepared;
        std::array<double, 3> captured;
    };
    // The pane to copy shows whole; the ones before it shrink to bars at the bottom.
    const Case cases[] = {
        { 3, { H - 88, H - 132, 0 }, { H - 44, H - 88, 0 } },
        { 2, { H - 88, 0, 0 }, { H - 44, 0, 0 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pane);
        const std::string address = "http://site.test/page" + std::to_string(test.pane);
        std::optional<std::array<double, 3>> atCapture;
        // The handler records the origins when the page is asked for its image list, which is when
        // the copy is captured; it captures by reference, so atCapture and c must outlive the
        // case's loads.
        env.world->page(address).scriptHandler = [&](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
            if (call.script.starts_with("changeImg("))
                atCapture = c.paneLayout().paneOrigins();
            if (call.script == "document.title")
                return headless::ScriptReply("Page");
            return std::nullopt;
        };
        const PaneViews& paneViews = c.webPanes().pane(test.pane)->views();
        paneViews.webView->loadRequest(net::URLRequest(*net::URL::parse(address)));
        env.time.advance(1);
        const auto origins = c.paneLayout().paneOrigins();
        std::shared_ptr<Button> save;
        // The save button is found by its one touch-up action, whose name ends in the pane number.
        for (auto& child : paneViews.toolBar->subviews()) {
            auto button = std::dynamic_pointer_cast<Button>(child);
            if (button
                && button->actionsForControlEvent(ControlEventTouchUpInside)
                    == std::vector<std::string> { "downloadReadLater" + std::to_string(test.pane) })
                save = button;
        }
        ASSERT_TRUE(save);
        const int before = c.library().getLumoRecordsCount("readlater_table");

        // Offline: the notice and no copy.
        ToastManager::resetSharedManager();
        // With the network off the press stores nothing, shows the not-connected notice and leaves
        // the panes where they were.
        c.networkMonitor().setConnected(false);
        save->sendActionsForControlEvents(ControlEventTouchUpInside);
        env.time.advance(2);
        EXPECT_EQ(c.library().getLumoRecordsCount("readlater_table"), before);
        bool told = false;
        for (auto& button : ToastManager::sharedManager().shownButtons())
            told = told || button->notification()->description() == "Not connected to the Internet.";
        EXPECT_TRUE(told);
        EXPECT_EQ(c.paneLayout().paneOrigins(), origins);

        c.networkMonitor().setConnected(true);
        save->sendActionsForControlEvents(ControlEventTouchUpInside);
        // Half a second after the press the panes are arranged and the title hidden, but nothing
        // is stored; another 0.6 seconds passes the one-second mark and the copy is made.
        env.time.advance(0.5);
        EXPECT_EQ(c.paneLayout().paneOrigins(), test.prepared);
        EXPECT_TRUE(paneViews.title->isHidden());
        EXPECT_EQ(c.library().getLumoRecordsCount("readlater_table"), before);
        env.time.advance(0.6);
        EXPECT_EQ(c.library().getLumoRecordsCount("readlater_table"), before + 1);
        EXPECT_EQ(atCapture, std::optional(test.captured));
        // The pane then reads the copy, back where it was before the button: the copy
        // leaves no pane over the document.
        EXPECT_TRUE(c.readingList().isReaderActivated(test.pane));
        // Three more seconds return the panes to their origins from before the press.
        env.time.advance(3);
        EXPECT_EQ(c.paneLayout().paneOrigins(), origins);
    }
}
