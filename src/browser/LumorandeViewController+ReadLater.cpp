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

#include "browser/BodyDownload.h"
#include "browser/PaneControls.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "library/LumoItem.h"
#include "utilities/FileHelper.h"
#include "utilities/HTMLText.h"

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
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"

using namespace platform;
using library::LibraryTable;

namespace {

// The copy is opened from a local file: its policy lets none of the page's scripts, plug-ins
// or frames run there, whatever the saved text holds (the view's own scripts are not the
// page's and still run).
constexpr const char* kReadLaterHead
    = "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
      "frame-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'\"><style>article-styled { font-family:Verdana; font-size: "
      "22px;  margin: 25px 24px; border: 0px solid black;"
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
      "function absolutizeLinks(){var a=document.getElementsByTagName('a');for(var "
      "i=0;i<a.length;i++){a[i].setAttribute('href',a[i].href);}}";

constexpr double kPrepareDuration = 0.3;
constexpr double kPrepareDelay = 1.0;
constexpr double kToolBarBackDelay = 1.5;
constexpr std::size_t kMaxImages = 200;
constexpr std::size_t kMaxDownloadBytes = 20 * 1024 * 1024;

// The bytes at an http or https address, or nothing.
std::optional<Data> fetch(const std::string& address)
{
    auto url = net::URL::parse(address);
    if (!url || !url->isHTTPFamily())
        return std::nullopt;
    net::URLRequest request(*url);
    request.setMaximumBodyLength(kMaxDownloadBytes);
    auto result = net::URLConnection::sendSynchronousRequest(request);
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
            auto path = library::readLaterImagePath(
                identifier, static_cast<int>(i), png ? library::ImageFormat::PNG : library::ImageFormat::JPEG);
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
    if (!state || !state->webView || !dbManager || !fileHelper)
        return;
    for (int n = 1; n <= 3; ++n) {
        PaneState& other = *pane(n);
        if (!other.isRSSActivated)
            reading.hostname[static_cast<std::size_t>(n - 1)] = browser::evaluate(other, "location.hostname");
        if (other.title && other.title->text().empty())
            other.title->setText(" ");
    }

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
    auto folder = library::itemFolderPath(identifier);
    if (!folder)
        return;
    fileHelper->createDirectory(*folder);

    // The icon: the pane shown whole, with the site's icon in its corner; the page's own
    // picture only when the panes give none.
    if (!reading.originsBeforeCapture)
        reading.originsBeforeCapture = paneOrigins();
    layOutPanesForCapture(number);
    std::string& host = reading.hostname[static_cast<std::size_t>(number - 1)];
    if (pdf) {
        auto url = net::URL::parse(address);
        host = url ? url->host() : std::string();
    }
    std::shared_ptr<Image> picture;
    if (views.browsersRootView)
        picture = getThumbnailImg_faviconURL(*views.browsersRootView, false, host);
    if (!picture)
        picture = state->webView->snapshot();
    if (picture)
        saveImageBackup_name(*picture, *library::thumbnailPath(identifier));

    if (pdf) {
        // The PDF arrives without holding up the main thread; the copy is kept only when
        // it came whole and could be written.
        record.offlineHTMLURL = library::offlineHTMLURL(identifier, library::OfflineCopy::PDF);
        auto url = net::URL::parse(address);
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        std::shared_ptr<BodyDownload> download;
        if (url && url->isHTTPFamily()) {
            download = BodyDownload::start(net::URLRequest(*url), kMaxDownloadBytes, [weak, record, number](std::optional<Data> bytes) {
                auto self = weak.lock();
                if (!self)
                    return;
                auto path = library::offlineCopyPath(*record.kUUID, library::OfflineCopy::PDF);
                auto full
                    = path ? Folders::guardedPath(Folders::documents(), *path) : Result<std::string>(Error::withDescription("no path"));
                bool written = bytes && full && FileManager::writeData(full.value(), *bytes).ok();
                if (written)
                    self->finishReadLaterCopy(record, number, std::nullopt);
                else
                    self->abandonReadLaterCopy(*record.kUUID, number);
                self->dropFinishedReadLaterDownloads();
            });
        }
        if (!download) {
            abandonReadLaterCopy(identifier, number);
            return;
        }
        reading.readLaterDownloads.push_back(download);
        return;
    }

    browser::evaluate(*state, kImageListScript);
    std::string imageList
        = browser::evaluate(*state, format("changeImg(%d)", dbManager->getLumoRecordsCount(library::tableName(LibraryTable::ReadLater))));
    browser::evaluate(*state, kRewriteScript);
    browser::evaluate(*state, "changeSrc()");
    browser::evaluate(*state, "absolutizeLinks()");
    std::string pageTitle = browser::evaluate(*state, "document.title");
    std::string body = browser::evaluate(*state, "document.getElementsByTagName('body')[0].innerHTML");
    // The title is the page's text, so it goes in as text.
    std::string html = format("%@<title>%@</title>%@</html>", kReadLaterHead, escapeHTMLText(pageTitle), body);
    auto path = library::offlineCopyPath(identifier, library::OfflineCopy::HTML);
    auto full = Folders::guardedPath(Folders::documents(), *path);
    if (!full || !FileManager::writeText(full.value(), html, StringEncoding::Unicode).ok()) {
        abandonReadLaterCopy(identifier, number);
        return;
    }
    record.offlineHTMLURL = library::offlineHTMLURL(identifier, library::OfflineCopy::HTML);
    finishReadLaterCopy(record, number, imageList);
}

void LumorandeViewController::finishReadLaterCopy(LumoItem record, int number, const std::optional<std::string>& imageList)
{
    PaneState* state = pane(number);
    if (!state || !dbManager)
        return;
    record.orderIndex = dbManager->getLumoRecordsCount(library::tableName(LibraryTable::ReadLater));
    record.scribelIDLastSession
        = editor.scribelsView ? static_cast<std::int32_t>(editor.scribelsView->tag()) : static_cast<std::int32_t>(kNoOpenDocumentTag);
    if (!dbManager->saveRecordLumorandeDB_parent_tableName(record, nullptr, library::tableName(LibraryTable::ReadLater))) {
        abandonReadLaterCopy(*record.kUUID, number);
        return;
    }
    // The new icon is drawn with the panes laid out for the pane the user works in now.
    layOutPanesForCapture(shell.currentLumorandeViewId);
    showNewRecordIcon(library::tableName(LibraryTable::ReadLater), false);

    if (imageList) {
        // The copy opens from its files at once; once the images are in, it is shown
        // again if the pane still shows it.
        openLibraryRecordInPane(record, number);
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        auto copy = offlineCopyURL(record);
        std::string shown = copy ? copy->absoluteString() : std::string();
        std::vector<std::string> arguments { *imageList, *record.kUUID, std::to_string(number) };
        Thread::detach("readLaterImages", [weak, arguments, number, shown] {
            LumorandeViewController::downloadImages(arguments);
            RunLoop::performOnMain([weak, number, shown] {
                auto self = weak.lock();
                if (!self || shown.empty())
                    return;
                PaneState* pane = self->pane(number);
                if (pane && pane->isReaderActivated && pane->currentURL == shown)
                    self->reload_webView(number);
            });
        });
    } else {
        state->isReaderActivated = false;
        browser::showResting(*state, number);
    }
    endReadLaterCopy();
}

void LumorandeViewController::abandonReadLaterCopy(const std::string& identifier, int number)
{
    if (auto folder = library::itemFolderPath(identifier); folder && fileHelper)
        fileHelper->deleteFile(*folder);
    popupToastNotification_desc_displaytime(kTellAlertTitle, "The page could not be saved for reading offline.", 5.0);
    if (PaneState* state = pane(number))
        browser::showResting(*state, number);
    endReadLaterCopy();
}

void LumorandeViewController::endReadLaterCopy()
{
    // The panes go back once no other copy is still waiting for its PDF.
    dropFinishedReadLaterDownloads();
    if (reading.originsBeforeCapture && reading.readLaterDownloads.empty()) {
        setPaneOrigins(*reading.originsBeforeCapture);
        reading.originsBeforeCapture.reset();
    }
    updateTabs();
    resizeWebViews();
    for (int n = 1; n <= 3; ++n) {
        if (pane(n)->webView)
            pane(n)->webView->setDelegate(browser::webDelegate(*this));
    }
    hideFrontalWhiteCortain();
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    RunLoop::main()->performAfter(kToolBarBackDelay, weak, "enableBrowsersMainToolBar", Value(), [weak] {
        if (auto self = weak.lock())
            self->enableBrowsersMainToolBar();
    });
}

void LumorandeViewController::downloadReadLater(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    if (!shell.isDeviceConnected) {
        noNetworkAlert("");
        return;
    }
    state->isDownloadingArticleDone = false;
    browser::setTitle(*state, "Saving current Web Page in your ReadLater Library...");
    browser::setHidden(state->title, true);
    if (state->activityInd)
        state->activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(state->haloBrowserMenuButton, true);

    // The pane moves up while the others step aside; pane 1 stays under a maximized document.
    const double height = availableHeight();
    std::optional<std::array<double, 3>> origins;
    if (number == 1 && !editor.isscribelMaximized)
        origins = std::array<double, 3> { 0, 0, 0 };
    else if (number == 2)
        origins = std::array<double, 3> { height - 88, 0, 0 };
    else if (number == 3)
        origins = std::array<double, 3> { height - 88, height - 132, 0 };
    if (origins)
        Animation::animate(kPrepareDuration, [&] { setPaneOrigins(*origins); });
    resizeWebViews();

    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    RunLoop::main()->performAfter(kPrepareDelay, weak, "saveReadLaterOffline", Value(number), [weak, number] {
        if (auto self = weak.lock())
            self->saveReadLaterOfflineOperation(number);
    });
}

void LumorandeViewController::saveReadLaterOfflineOperation(int number)
{
    // The copy reads and moves the panes, so it runs where they live.
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    RunLoop::main()->post([weak, number] {
        if (auto self = weak.lock())
            self->saveReadLaterOffline(number);
    });
}

void LumorandeViewController::dropFinishedReadLaterDownloads()
{
    // A finished download has cancelled its connection; the list keeps the running ones.
    auto& downloads = reading.readLaterDownloads;
    downloads.erase(std::remove_if(downloads.begin(), downloads.end(),
                        [](const std::shared_ptr<BodyDownload>& download) { return !download || !download->isRunning(); }),
        downloads.end());
}
