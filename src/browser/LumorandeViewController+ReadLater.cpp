// Read-later copies: a pane's page becomes a record of the read-later table with its own
// item folder holding the thumbnail, the page's text as one HTML file whose images point
// at local files, and the images themselves, which a worker thread downloads; a PDF page
// is kept as the PDF itself.
//
// The page and its image addresses are outside data: the item folder is named by an
// identifier we make, image files are named by their position only, only http and https
// addresses are fetched, and both the number of images and the size of each download are
// bounded. Every file is written atomically.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LumoItem.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr const char* kReadLaterHead
    = "<html><head><style>article-styled { font-family:Verdana; font-size: 22px;  margin: 25px 24px; border: 0px solid black;"
      "text-align:justify;text-justify:inter-word;} em { text-decoration:none;font-family:Verdana; font-size: 22px;} "
      "a {text-decoration:none;color: #000077;font-family:Verdana; font-size: 22px;} p { font-family:Verdana; font-size: 22px;  "
      "margin: 25px 24px; border: 0px solid black;text-align:justify;text-justify:inter-word;} li { font-family:Verdana; "
      "font-size: 22px;  margin: 25px 24px; border: 0px solid black;text-align:justify;text-justify:inter-word;}</style></head>";

// Lists the page's images, each source cut right after its ".png", ".jpg" or ".jpeg".
constexpr const char* kImageListScript
    = "function changeImg(n){var imgs=document.getElementsByTagName('img');var out='';"
      "function cut(s,a,b){var i=s.lastIndexOf(a);if(i<0)i=s.lastIndexOf(b);return i<0?null:s.substring(0,i+a.length);}"
      "for(var i=0;i<imgs.length;i++){var s=imgs[i].src;var c=cut(s,'.png','.PNG');if(c==null)c=cut(s,'.jpg','.JPG');"
      "if(c==null)c=cut(s,'.jpeg','.JPEG');out+=(c==null?s:c);if(imgs.length>1)out+=',';}return out;}";

// Points the images at their local files, drops the page's scripts (the copy is opened
// from a local file, where a script would run with local rights) and makes links absolute.
constexpr const char* kRewriteScript
    = "function changeSrc(){var imgs=document.getElementsByTagName('img');for(var i=0;i<imgs.length;i++){var s=imgs[i].src;"
      "if(/\\.png/i.test(s))imgs[i].src='readLaterIMG-'+i+'.png';else if(/\\.jpe?g/i.test(s))imgs[i].src='readLaterIMG-'+i+'.jpg';"
      "else imgs[i].src='';}var sc=document.getElementsByTagName('script');while(sc.length)sc[0].parentNode.removeChild(sc[0]);}"
      "function absolutizeLinks(){var a=document.getElementsByTagName('a');for(var i=0;i<a.length;i++){a[i].setAttribute('href',a[i].href);}}";

constexpr std::size_t kMaxImages = 200;
constexpr std::size_t kMaxDownloadBytes = 20 * 1024 * 1024;

// The bytes at an http or https address, or nothing.
std::optional<Data> fetch(const std::string& address)
{
    auto url = net::URL::parse(address);
    if (!url || !url->isHTTPFamily())
        return std::nullopt;
    auto result = net::URLConnection::sendSynchronousRequest(net::URLRequest(*url));
    if (result.error || result.data.empty() || result.data.size() > kMaxDownloadBytes)
        return std::nullopt;
    return std::move(result.data);
}

bool endsWithAny(const std::string& text, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (text::hasSuffix(text, suffix))
            return true;
    }
    return false;
}

}

void LumorandeViewController::downloadImages(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3)
        return;
    const std::string& list = arguments[0];
    const std::string& identifier = arguments[1];
    if (!list.empty()) {
        auto sources = text::components(list, ",");
        for (std::size_t i = 0; i < sources.size() && i < kMaxImages; ++i) {
            const std::string& source = sources[i];
            if (!endsWithAny(source, { ".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG" }))
                continue;
            std::string escaped = escapeLegacy(source);
            auto bytes = fetch(escaped);
            if (!bytes)
                continue;
            auto image = Image::decode(*bytes);
            if (!image)
                continue;
            bool png = endsWithAny(escaped, { ".png", ".PNG" });
            auto path = library::readLaterImagePath(identifier, static_cast<int>(i), png ? library::ImageFormat::PNG : library::ImageFormat::JPEG);
            auto full = path ? Folders::guardedPath(Folders::documents(), *path) : Result<std::string>(Error::withDescription("no path"));
            if (!full)
                continue;
            auto encoded = png ? image.value()->pngData() : image.value()->jpegData(1.0);
            if (encoded)
                (void)FileManager::writeData(full.value(), encoded.value());
        }
    }
}

void LumorandeViewController::saveReadLaterOffline(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->webView || !dbManager)
        return;
    for (int n = 1; n <= 3; ++n) {
        PaneState& other = *pane(n);
        if (!other.isRSSActivated)
            reading.hostname[static_cast<std::size_t>(n - 1)] = browser::evaluate(other, "location.hostname");
        if (other.title && other.title->text().empty())
            other.title->setText(" ");
    }

    int orderIndex = dbManager->getLumoRecordsCount("readlater_table");
    LumoItem record;
    auto request = state->webView->request();
    std::string address = request ? request->url().absoluteString() : std::string();
    bool pdf = text::hasSuffix(address, ".pdf");
    std::string title;
    if (pdf) {
        title = request ? unescape(request->url().lastPathComponent()).value_or(request->url().lastPathComponent()) : std::string();
        browser::setTitle(*state, title);
    } else {
        title = browser::evaluate(*state, "document.title");
    }
    record.title = title;
    record.url1 = address;
    record.url2 = "about:blank";
    record.url3 = "about:blank";
    browser::setHidden(browser.readerButton, true);
    browser::setHidden(state->webStop, true);

    std::string identifier = makeUUIDString();
    record.dragbarPosY1 = pane(1)->browserView ? static_cast<std::int32_t>(pane(1)->browserView->frame().origin.y) : 0;
    record.dragbarPosY2 = pane(2)->browserView ? static_cast<std::int32_t>(pane(2)->browserView->frame().origin.y) : 0;
    record.triViewActivated = 0;
    record.GPSLocation = "Unused";
    record.tags = "Unused";
    record.likeit = 0;
    record.isEditable = true;
    record.kType = kTypeReadLater;
    record.language = speech.TTSLang;
    record.scribelContent = "";
    record.date = currentDate();
    record.kUUID = identifier;
    record.orderIndex = orderIndex;
    auto folder = library::itemFolderPath(identifier);
    if (!folder || !fileHelper)
        return;
    fileHelper->createDirectory(*folder);

    // FIXME [web-rest]: the icon thumbnail is the pane's snapshot until the thumbnail drawn
    // with the site's favicon (getThumbnailImg_faviconURL) is used here.
    if (auto snapshot = state->webView->snapshot()) {
        auto thumbnail = library::thumbnailPath(identifier);
        auto full = Folders::guardedPath(Folders::documents(), *thumbnail);
        if (auto png = snapshot->pngData(); png && full)
            (void)FileManager::writeData(full.value(), png.value());
    }

    if (!pdf) {
        browser::evaluate(*state, kImageListScript);
        std::string imageList = browser::evaluate(*state, format("changeImg(%d)", orderIndex));
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        std::vector<std::string> arguments { imageList, identifier, std::to_string(number) };
        Thread::detach("readLaterImages", [weak, arguments, number] {
            LumorandeViewController::downloadImages(arguments);
            RunLoop::performOnMain([weak, number] {
                if (auto self = weak.lock()) {
                    self->pane(number)->isReaderActivated = true;
                    self->reload_webView(number);
                }
            });
        });
        browser::evaluate(*state, kRewriteScript);
        browser::evaluate(*state, "changeSrc()");
        browser::evaluate(*state, "absolutizeLinks()");
        std::string pageTitle = browser::evaluate(*state, "document.title");
        std::string body = browser::evaluate(*state, "document.getElementsByTagName('body')[0].innerHTML");
        std::string html = format("%@<title>%@</title>%@</html>", kReadLaterHead, pageTitle, body);
        auto path = library::offlineCopyPath(identifier, library::OfflineCopy::HTML);
        if (auto full = Folders::guardedPath(Folders::documents(), *path))
            (void)FileManager::writeText(full.value(), html, StringEncoding::Unicode);
        record.offlineHTMLURL = library::offlineHTMLURL(identifier, library::OfflineCopy::HTML);
    } else {
        auto path = library::offlineCopyPath(identifier, library::OfflineCopy::PDF);
        auto full = Folders::guardedPath(Folders::documents(), *path);
        if (auto bytes = fetch(address); bytes && full)
            (void)FileManager::writeData(full.value(), *bytes);
        record.offlineHTMLURL = library::offlineHTMLURL(identifier, library::OfflineCopy::PDF);
    }

    record.scribelIDLastSession = editor.scribelsView ? static_cast<std::int32_t>(editor.scribelsView->tag()) : static_cast<std::int32_t>(kNoOpenDocumentTag);
    dbManager->saveRecordLumorandeDB_parent_tableName(record, nullptr, "readlater_table");
    // FIXME [web-rest]: the read-later row is rebuilt whole instead of laying out the one new
    // icon the capture adds.
    addIconsToScrollView("readlater_table");

    state->isReaderActivated = !pdf;
    if (!pdf)
        browser::setTitle(*state, browser::evaluate(*state, "document.title"));
    browser::showResting(*state, number);
    resizeWebViews();
    for (int n = 1; n <= 3; ++n) {
        if (pane(n)->webView)
            pane(n)->webView->setDelegate(browser::webDelegate(*this));
    }
    enableBrowsersMainToolBar();
}
