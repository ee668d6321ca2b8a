// Read-later copies of a pane's page: the record, the item folder with the page text in
// UTF-16 and the images fetched from a loopback server by the worker thread, read back
// from the files as an offline reader would.

#include "mainscreen/StartUpEnvironment.h"

#include "library/DbManager.h"

#include "peers/OriginServer.h"

#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace platform;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}

TEST(ReadLater, AnHTMLCopyKeepsTheTextAndTheImagesByPosition)
{
    mainscreentest::StartUpEnvironment env;
    auto controller = env.buildController();
    controller->shell.isDeviceConnected = true;

    auto picture = Image::load(std::string(TELLORA_RESOURCES_DIR) + "/Default.png");
    ASSERT_TRUE(picture);
    auto png = picture.value()->pngData().value();
    auto jpeg = picture.value()->jpegData(0.8).value();
    peers::OriginServer server;
    server.route("/img/a.png", peers::Answer::text(std::string(png.begin(), png.end()), "image/png"));
    server.route("/img/c.jpg", peers::Answer::text(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
    server.route("/img/b.gif", peers::Answer::text("GIF89a", "image/gif"));
    std::string list = server.url("/img/a.png") + "," + server.url("/img/b.gif") + "," + server.url("/img/c.jpg") + ",file:///etc/passwd.png,";

    auto& page = env.world->page("http://site.test/article");
    page.html = "<html><head><title>Tides</title></head><body><p>Hello</p></body></html>";
    page.scriptHandler = [list](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script.starts_with("changeImg("))
            return headless::ScriptReply(list);
        if (call.script == "document.getElementsByTagName('body')[0].innerHTML")
            return headless::ScriptReply("<p>Hello</p><img src=\"readLaterIMG-0.png\"><img src=\"\"><img src=\"readLaterIMG-2.jpg\">");
        return std::nullopt;
    };
    PaneState& third = *controller->pane(3);
    third.webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/article")));
    env.time.advance(1);

    int before = controller->dbManager->getLumoRecordsCount("readlater_table");
    controller->saveReadLaterOffline(3);
    ASSERT_EQ(controller->dbManager->getLumoRecordsCount("readlater_table"), before + 1);
    LumoItem record = controller->dbManager->getLumoRecordAt_tableName(before, "readlater_table");
    EXPECT_EQ(record.title, "Tides");
    EXPECT_EQ(record.url1, "http://site.test/article");
    EXPECT_EQ(record.kType, "readLater");
    ASSERT_TRUE(record.kUUID && Folders::isUUIDForm(*record.kUUID));
    EXPECT_EQ(record.offlineHTMLURL, "/.lumorande_docs/" + *record.kUUID + "/readLaterHTML.html");
    EXPECT_TRUE(third.isReaderActivated);

    std::string folder = Folders::documents() + "/.lumorande_docs/" + *record.kUUID + "/";
    std::string html = fileBytes(folder + "readLaterHTML.html");
    ASSERT_GE(html.size(), 2u);
    EXPECT_EQ(html.substr(0, 2), "\xFF\xFE");
    auto text = encoding::decode(html, StringEncoding::Unicode);
    ASSERT_TRUE(text);
    EXPECT_NE(text.value().find("</style></head><title>Tides</title><p>Hello</p><img src=\"readLaterIMG-0.png\">"), std::string::npos);
    EXPECT_TRUE(FileManager::fileExists(folder + "thumbnail.png"));

    // The worker thread fetches the images and hands the reload to the main thread.
    for (int turn = 0; turn < 400 && !(FileManager::fileExists(folder + "readLaterIMG-0.png") && FileManager::fileExists(folder + "readLaterIMG-2.jpg")); ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    for (int turn = 0; turn < 20; ++turn)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    auto first = Image::load(folder + "readLaterIMG-0.png");
    auto third_ = Image::load(folder + "readLaterIMG-2.jpg");
    ASSERT_TRUE(first);
    ASSERT_TRUE(third_);
    EXPECT_EQ(first.value()->pixelWidth(), picture.value()->pixelWidth());
    EXPECT_FALSE(FileManager::fileExists(folder + "readLaterIMG-1.png"));
    EXPECT_FALSE(FileManager::fileExists(folder + "readLaterIMG-3.png"));
    EXPECT_EQ(server.requestCount(), 2u);
}
