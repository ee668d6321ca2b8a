// Read-later copies: a pane's page becomes a record of the read-later table with its own
// item folder holding the thumbnail, the page's text as one HTML file whose images point
// at local files, and the images themselves, which a worker thread downloads; a PDF page
// is kept as the PDF itself.
//
// The page and its image addresses are outside data: the item folder is named by an
// identifier we make, image files are named by their position only, only http and https
// addresses are fetched, and both the number of images and the size of each download are
// bounded (browser/ReadLaterImages.h). Every file is written atomically.

#include "browser/ReadingList.h"

#include "browser/BodyDownload.h"
#include "browser/PaneControls.h"
#include "browser/ReadLaterImages.h"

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
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"

#include <algorithm>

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
// The title of the notice about a copy that failed, as the screen's other alerts have it.
constexpr const char* kAlertTitle = "Tellora Alert";
constexpr std::size_t kMaxDownloadBytes = 20 * 1024 * 1024;

}

void ReadingList::downloadImages(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3)
        return;
    const std::string& identifier = arguments[1];
    const int number = std::atoi(arguments[2].c_str());
    // Once the images are in, the copy is shown again if the pane still shows it.
    std::string shown;
    auto relative = library::offlineCopyPath(identifier, library::OfflineCopy::HTML);
    auto path = relative ? Folders::guardedPath(Folders::documents(), *relative) : Result<std::string>(Error::withDescription("no path"));
    if (path)
        shown = net::URL::fileURL(path.value()).absoluteString();
    std::weak_ptr<ReadingList> weak = weak_from_this();
    m_imageFetches.push_back(ReadLaterImages::start(arguments[0], identifier, [weak, number, shown] {
        auto self = weak.lock();
        if (!self)
            return;
        PaneState* pane = self->m_panes.pane(number);
        if (!shown.empty() && pane && self->isReaderActivated(number) && pane->currentURL() == shown)
            self->m_roles.panes.reloadPane(number);
        self->dropFinishedTransfers();
    }));
}

void ReadingList::saveReadLaterOffline(int number)
{
    PaneState* state = m_panes.pane(number);
    DbManager* dbManager = m_roles.library.dbManager();
    FileHelper* fileHelper = m_roles.library.fileHelper();
    if (!state || !state->views().webView || !dbManager || !fileHelper)
        return;
    for (int n = 1; n <= 3; ++n) {
        PaneState& other = *m_panes.pane(n);
        if (!isRSSActivated(n))
            m_hostname[static_cast<std::size_t>(n - 1)] = browser::committedHost(other);
        if (other.views().title && other.views().title->text().empty())
            other.views().title->setText(" ");
    }

    LumoItem record;
    auto request = state->views().webView->request();
    std::string address = request ? request->url().absoluteString() : std::string();
    bool pdf = text::hasSuffix(address, ".pdf");
    std::string title;
    if (pdf) {
        title = request ? unescape(request->url().lastPathComponent()).value_or(request->url().lastPathComponent()) : std::string();
        browser::setTitle(*state, title);
    }
    // A page's title comes with its markup below.
    record.title = title;
    record.url1 = address;
    record.url2 = "about:blank";
    record.url3 = "about:blank";
    browser::setHidden(m_roles.bar.readerButton(), true);
    browser::setHidden(state->views().webStop, true);

    std::string identifier = makeUUIDString();
    record.dragbarPosY1
        = m_panes.pane(1)->views().browserView ? static_cast<std::int32_t>(m_panes.pane(1)->views().browserView->frame().origin.y) : 0;
    record.dragbarPosY2
        = m_panes.pane(2)->views().browserView ? static_cast<std::int32_t>(m_panes.pane(2)->views().browserView->frame().origin.y) : 0;
    record.triViewActivated = 0;
    record.GPSLocation = "Unused";
    record.tags = "Unused";
    record.likeit = 0;
    record.isEditable = true;
    record.kType = kTypeReadLater;
    record.language = m_roles.reader.readAloudLanguage();
    record.scribelContent = "";
    record.date = currentDate();
    record.kUUID = identifier;
    auto folder = library::itemFolderPath(identifier);
    if (!folder)
        return;
    fileHelper->createDirectory(*folder);

    // The icon: the pane shown whole, with the site's icon in its corner; the page's own
    // picture only when the panes give none.
    if (!m_originsBeforeCapture)
        m_originsBeforeCapture = m_roles.layout.paneOrigins();
    m_roles.layout.layOutPanesForCapture(number);
    std::string& host = m_hostname[static_cast<std::size_t>(number - 1)];
    if (pdf) {
        auto url = net::URL::parse(address);
        host = url ? url->host() : std::string();
    }
    std::shared_ptr<Image> picture = m_roles.library.pagePicture(host, identifier);
    if (!picture)
        picture = state->views().webView->snapshot();
    if (picture)
        m_roles.library.saveImageBackup_name(*picture, *library::thumbnailPath(identifier));

    if (pdf) {
        // The PDF arrives without holding up the main thread; the copy is kept only when
        // it came whole and could be written.
        record.offlineHTMLURL = library::offlineHTMLURL(identifier, library::OfflineCopy::PDF);
        auto url = net::URL::parse(address);
        std::weak_ptr<ReadingList> weak = weak_from_this();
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
                self->dropFinishedTransfers();
            });
        }
        if (!download) {
            abandonReadLaterCopy(identifier, number);
            return;
        }
        m_readLaterDownloads.push_back(download);
        return;
    }

    // The page is asked for its copy without waiting on it: the scripts run in the order
    // asked, and the copy is written once its markup comes. A page left or gone before it
    // answers drops the copy as one that could not be saved.
    struct PageCopy {
        std::function<void()> abandon;
        std::string imageList;
        std::string title;
        bool written { false };
        ~PageCopy()
        {
            if (!written)
                abandon();
        }
    };
    std::weak_ptr<ReadingList> weak = weak_from_this();
    auto copy = std::make_shared<PageCopy>();
    ++m_pageCopiesAsked;
    copy->abandon = [weak, identifier, number] {
        RunLoop::main()->post([weak, identifier, number] {
            if (auto self = weak.lock()) {
                --self->m_pageCopiesAsked;
                self->abandonReadLaterCopy(identifier, number);
            }
        });
    };
    browser::evaluateLater(*state, kImageListScript);
    browser::evaluateLater(*state, weak,
        format("changeImg(%d)", dbManager->getLumoRecordsCount(library::tableName(LibraryTable::ReadLater))),
        [copy](const std::string& imageList) { copy->imageList = imageList; });
    browser::evaluateLater(*state, kRewriteScript);
    browser::evaluateLater(*state, "changeSrc()");
    browser::evaluateLater(*state, "absolutizeLinks()");
    browser::evaluateLater(*state, weak, "document.title", [copy](const std::string& pageTitle) { copy->title = pageTitle; });
    browser::evaluateLater(
        *state, weak, "document.getElementsByTagName('body')[0].innerHTML", [weak, copy, record, number](const std::string& body) mutable {
            auto self = weak.lock();
            if (!self)
                return;
            copy->written = true;
            --self->m_pageCopiesAsked;
            record.title = copy->title;
            self->writeReadLaterCopy(std::move(record), number, body, copy->imageList);
        });
}

void ReadingList::writeReadLaterCopy(LumoItem record, int number, const std::string& body, const std::string& imageList)
{
    const std::string& identifier = *record.kUUID;
    // The title is the page's text, so it goes in as text.
    std::string html = format("%@<title>%@</title>%@</html>", kReadLaterHead, escapeHTMLText(record.title.value_or("")), body);
    auto path = library::offlineCopyPath(identifier, library::OfflineCopy::HTML);
    auto full = path ? Folders::guardedPath(Folders::documents(), *path) : Result<std::string>(Error::withDescription("no path"));
    if (!full || !FileManager::writeText(full.value(), html, StringEncoding::Unicode).ok()) {
        abandonReadLaterCopy(identifier, number);
        return;
    }
    record.offlineHTMLURL = library::offlineHTMLURL(identifier, library::OfflineCopy::HTML);
    finishReadLaterCopy(record, number, imageList);
}

void ReadingList::finishReadLaterCopy(LumoItem record, int number, const std::optional<std::string>& imageList)
{
    PaneState* state = m_panes.pane(number);
    DbManager* dbManager = m_roles.library.dbManager();
    if (!state || !dbManager)
        return;
    record.orderIndex = dbManager->getLumoRecordsCount(library::tableName(LibraryTable::ReadLater));
    record.scribelIDLastSession = static_cast<std::int32_t>(m_roles.document.openDocumentTag());
    if (!dbManager->saveRecordLumorandeDB_parent_tableName(record, nullptr, library::tableName(LibraryTable::ReadLater))) {
        abandonReadLaterCopy(*record.kUUID, number);
        return;
    }
    // The new icon is drawn with the panes laid out for the pane the user works in now.
    m_roles.layout.layOutPanesForCapture(m_panes.currentPane());
    m_roles.library.showNewRecordIcon(library::tableName(LibraryTable::ReadLater));

    if (imageList) {
        // The copy opens from its files at once; once the images are in, it is shown
        // again if the pane still shows it.
        m_roles.library.openLibraryRecordInPane(record, number);
        downloadImages({ *imageList, *record.kUUID, std::to_string(number) });
    } else {
        setReaderActivated(number, false);
        browser::showResting(*state, number);
    }
    endReadLaterCopy();
}

void ReadingList::abandonReadLaterCopy(const std::string& identifier, int number)
{
    if (auto folder = library::itemFolderPath(identifier); folder && m_roles.library.fileHelper())
        m_roles.library.fileHelper()->deleteFile(*folder);
    m_roles.window.notify(kAlertTitle, "The page could not be saved for reading offline.", 5.0);
    if (PaneState* state = m_panes.pane(number))
        browser::showResting(*state, number);
    endReadLaterCopy();
}

void ReadingList::endReadLaterCopy()
{
    // The panes go back once no other copy is still waiting for its PDF.
    dropFinishedTransfers();
    if (m_originsBeforeCapture && m_readLaterDownloads.empty()) {
        m_roles.layout.setPaneOrigins(*m_originsBeforeCapture);
        m_originsBeforeCapture.reset();
    }
    m_roles.layout.resizeWebViews();
    m_roles.panes.reattachWebViews();
    m_roles.layout.hideFrontalWhiteCortain();
    std::weak_ptr<ReadingList> weak = weak_from_this();
    RunLoop::main()->performAfter(kToolBarBackDelay, weak, "enableBrowsersMainToolBar", Value(), [weak] {
        if (auto self = weak.lock())
            self->m_roles.bar.enableBrowsersMainToolBar();
    });
}

void ReadingList::downloadReadLater(int number)
{
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    m_isDownloadingArticleDone[static_cast<std::size_t>(number - 1)] = false;
    browser::setTitle(*state, "Saving current Web Page in your ReadLater Library...");
    browser::setHidden(state->views().title, true);
    if (state->views().activityInd)
        state->views().activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(state->views().haloBrowserMenuButton, true);

    // The pane moves up while the others step aside; pane 1 stays under a maximized document.
    // Where they were is kept for the copy's end, which gives the panes back their places
    // and the document above them its room.
    if (!m_originsBeforeCapture)
        m_originsBeforeCapture = m_roles.layout.paneOrigins();
    const double height = m_roles.layout.availableHeight();
    std::optional<std::array<double, 3>> origins;
    if (number == 1 && !m_roles.document.isDocumentMaximized())
        origins = std::array<double, 3> { 0, 0, 0 };
    else if (number == 2)
        origins = std::array<double, 3> { height - 88, 0, 0 };
    else if (number == 3)
        origins = std::array<double, 3> { height - 88, height - 132, 0 };
    if (origins)
        Animation::animate(kPrepareDuration, [&] { m_roles.layout.setPaneOrigins(*origins); });
    m_roles.layout.resizeWebViews();

    std::weak_ptr<ReadingList> weak = weak_from_this();
    RunLoop::main()->performAfter(kPrepareDelay, weak, "saveReadLaterOffline", Value(number), [weak, number] {
        if (auto self = weak.lock())
            self->saveReadLaterOfflineOperation(number);
    });
}

void ReadingList::saveReadLaterOfflineOperation(int number)
{
    // The copy reads and moves the panes, so it runs where they live.
    std::weak_ptr<ReadingList> weak = weak_from_this();
    RunLoop::main()->post([weak, number] {
        if (auto self = weak.lock())
            self->saveReadLaterOffline(number);
    });
}

void ReadingList::dropFinishedTransfers()
{
    // A finished download has cancelled its connection; the lists keep the running ones.
    std::erase_if(m_readLaterDownloads, [](const std::shared_ptr<BodyDownload>& download) { return !download || !download->isRunning(); });
    std::erase_if(m_imageFetches, [](const std::shared_ptr<ReadLaterImages>& images) { return !images || !images->isRunning(); });
}

std::size_t ReadingList::copiesUnderWay() const
{
    return m_readLaterDownloads.size() + m_imageFetches.size() + m_pageCopiesAsked;
}

bool ReadingList::isDownloadingArticleDone(int pane) const
{
    return pane >= 1 && pane <= 3 && m_isDownloadingArticleDone[static_cast<std::size_t>(pane - 1)];
}
