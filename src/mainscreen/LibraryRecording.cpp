#include "mainscreen/LibraryRecording.h"

#include "browser/PaneState.h"
#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ThumbImageView.h"
#include "utilities/BodyDownload.h"
#include "utilities/FileHelper.h"
#include "utilities/UIImageResize.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>

using namespace platform;
using library::LibraryTable;

namespace {

constexpr double kNewIconFlight = 0.5;
constexpr int kThumbnailSize = 240;
constexpr Size kIconPictureSize { 230, 240 };
const Rect kFaviconFrame(7, 199, 17, 17);
constexpr double kFaviconTimeout = 10.0;
constexpr std::size_t kMaxFaviconBytes = 1024 * 1024;

// The request for the site's icon at the host's root, or nothing. The host comes from
// the page, so it must name a host and nothing more: anything that would change the
// address is refused.
std::optional<net::URLRequest> faviconRequest(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    auto url = net::URL::parse(format("http://%@/favicon.ico", host));
    if (!url || url->path() != "/favicon.ico" || url->query() || url->fragment() || url->user())
        return std::nullopt;
    std::string authority = url->port() ? format("%@:%d", url->host(), *url->port()) : url->host();
    if (authority != text::toLowerASCII(host))
        return std::nullopt;
    net::URLRequest request(*url);
    request.setTimeoutInterval(kFaviconTimeout);
    request.setMaximumBodyLength(kMaxFaviconBytes);
    return request;
}

std::string requestURLText(const PaneState& state)
{
    if (!state.views().webView)
        return {};
    auto request = state.views().webView->request();
    return request ? request->url().absoluteString() : std::string();
}

std::string paneSourceText(const PaneState& state, const LibraryRecordingPageModes& reading, int number)
{
    if (reading.isRSSActivated(number))
        return reading.RSSfeeds(number);
    if (reading.isReaderActivated(number))
        return state.currentURL();
    return requestURLText(state);
}

// The record type a library table holds, or nothing for any other table.
const char* recordTypeOfTable(std::optional<LibraryTable> table)
{
    if (!table)
        return nullptr;
    switch (*table) {
    case LibraryTable::Bookmarks:
        return kTypeBookmark;
    case LibraryTable::RSS:
        return kTypeRSS;
    case LibraryTable::ReadLater:
        return kTypeReadLater;
    case LibraryTable::Scribels:
        return kTypeScribel;
    }
    return nullptr;
}

std::shared_ptr<ThumbImageView> rowIconWhere(ScrollView& row, const std::function<bool(ThumbImageView&)>& matches)
{
    for (auto& child : row.subviews()) {
        if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child); thumb && matches(*thumb))
            return thumb;
    }
    return nullptr;
}

}

LibraryRecording::LibraryRecording(ScreenPanes& panes, const ScreenDevice& device, const LibraryRecordingRoles& roles, Launcher& launcher)
    : m_panes(panes),
      m_device(device),
      m_roles(roles),
      m_launcher(launcher)
{
}

LibraryRecording::~LibraryRecording() = default;

// ---- The icon picture ----

Size LibraryRecording::thumbnailCaptureSize(Size frame) const
{
    const bool landscape = m_device.isLandscape();
    Size size;
    if (!m_device.isPad())
        size = landscape ? Size { frame.width - 200, frame.height - 230 } : Size { frame.width, frame.height - 80 };
    else
        size = landscape ? Size { frame.width - 230, frame.height - 236 } : Size { frame.width - 200, frame.height - 380 };
    // A view smaller than the margins still gives a picture of what it has.
    if (size.width < 1)
        size.width = frame.width;
    if (size.height < 1)
        size.height = frame.height;
    return size;
}

std::shared_ptr<Image> LibraryRecording::composeIconPicture(
    const std::shared_ptr<Image>& picture, bool isDocument, double pictureTop, const Image* favicon) const
{
    auto context = BitmapContext::createForImage(kIconPictureSize);
    if (!context)
        return nullptr;
    if (picture)
        context->drawImage(*picture, Rect(0, pictureTop, picture->size().width, picture->size().height));
    if (!isDocument) {
        if (auto border = Image::named("thumbborder.png"))
            context->drawImage(*border, Rect(0, 0, border->size().width, border->size().height));
    }
    if (favicon)
        context->drawImage(*favicon, kFaviconFrame);
    return context->makeUIImage();
}

std::shared_ptr<Image> LibraryRecording::getThumbnailImg_faviconURL(
    View& view, bool isDocument, const std::string& faviconHost, PictureArrived withFavicon)
{
    std::shared_ptr<Image> picture;
    if (isDocument)
        picture = Image::named("scribelBkg.png");
    if (!picture) {
        Size size = thumbnailCaptureSize(view.frame().size);
        std::shared_ptr<Image> capture;
        if (size.width >= 1 && size.height >= 1) {
            if (auto canvas = BitmapContext::createForImage(size)) {
                ViewRenderer::renderInContext(view, *canvas);
                capture = canvas->makeUIImage();
            }
        }
        if (capture) {
            auto thumbnail = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(
                *capture, kThumbnailSize, 0, 9, InterpolationQuality::High);
            if (thumbnail.ok())
                picture = thumbnail.value();
        }
    }
    // The picture sits as the device stood when it was taken, whenever the icon comes.
    const double top = !m_device.isPad() && m_device.isLandscape() ? -38 : 0;
    if (!isDocument && withFavicon) {
        fetchFavicon(faviconHost, [this, picture, top, withFavicon](std::shared_ptr<Image> favicon) {
            if (auto drawn = composeIconPicture(picture, false, top, favicon.get()))
                withFavicon(drawn);
        });
    }
    return composeIconPicture(picture, isDocument, top, nullptr);
}

void LibraryRecording::fetchFavicon(const std::string& host, std::function<void(std::shared_ptr<Image>)> arrived)
{
    auto request = faviconRequest(host);
    if (!request)
        return;
    // The fetch belongs to this feature: it is cancelled, and its completion never runs,
    // once the feature is gone.
    auto fetch = BodyDownload::fetch(*request, kMaxFaviconBytes, [this, arrived](BodyDownload::Answer& answer) {
        const bool answered = !answer.error && answer.response && answer.response->statusCode() / 100 == 2;
        if (answered && !answer.body.empty()) {
            // Decoded on a worker, within an icon's size.
            Image::decodeElsewhere(std::move(answer.body), PictureUse::Icon, m_lifetime, [arrived](std::shared_ptr<Image> favicon) {
                if (favicon)
                    arrived(favicon);
            });
        }
        dropFinishedFetches();
    });
    if (fetch)
        m_faviconFetches.push_back(fetch);
}

void LibraryRecording::dropFinishedFetches()
{
    std::erase_if(m_faviconFetches, [](const std::shared_ptr<BodyDownload>& fetch) { return !fetch->isRunning(); });
}

std::shared_ptr<Image> LibraryRecording::recordIconPicture(
    View& view, const std::string& faviconHost, const std::string& identifier, const std::string& table)
{
    return getThumbnailImg_faviconURL(view, false, faviconHost, [this, identifier, table](std::shared_ptr<Image> drawn) {
        // A record deleted meanwhile keeps no picture, and gets none back.
        auto icon = library::thumbnailPath(identifier);
        if (!icon || !FileManager::fileExists(path::appendingPathComponent(Folders::documents(), *icon)))
            return;
        if (saveImageBackup_name(*drawn, *icon))
            showIconPicture(table, identifier, drawn);
    });
}

bool LibraryRecording::saveImageBackup_name(const Image& image, const std::string& relativePath)
{
    auto path = Folders::guardedPath(Folders::documents(), relativePath);
    if (!path.ok()) {
        platform::log("Could not write the icon: " + path.error().localizedDescription());
        return false;
    }
    auto png = image.pngData();
    if (!png.ok()) {
        platform::log("Could not write the icon: " + png.error().localizedDescription());
        return false;
    }
    auto written = FileManager::writeData(path.value(), png.value());
    if (!written.ok()) {
        platform::log("Could not write the icon: " + written.error().localizedDescription());
        return false;
    }
    return true;
}

// ---- The launcher rows ----

void LibraryRecording::showNewRecordIcon(const std::string& table, bool isDocument)
{
    // The row is rebuilt from its table, so the new icon takes its place after the others
    // whether or not the launcher is up.
    m_launcher.addIconsToScrollView(table);
    if (isDocument)
        return;
    revealNewestIcon(table);
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    if (libraryTable == LibraryTable::Bookmarks)
        m_launcher.showBookmarksIcons();
    else if (libraryTable == LibraryTable::RSS)
        m_launcher.showRSSIcons();
    else if (libraryTable == LibraryTable::ReadLater)
        m_launcher.showReadLaterIcons();
    m_launcher.showBrieflyOnTablet();
}

void LibraryRecording::revealNewestIcon(const std::string& table)
{
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    if (libraryTable != LibraryTable::Bookmarks && libraryTable != LibraryTable::RSS && libraryTable != LibraryTable::ReadLater)
        return;
    std::shared_ptr<ScrollView> row = m_launcher.rowForTable(table);
    DbManager* store = m_roles.library.libraryStore();
    std::shared_ptr<View> screen = m_roles.screen.screenView();
    if (!row || !store || !screen)
        return;
    const int count = store->getLumoRecordsCount(table) - 1;
    // The row builds icons for what it shows: the new one is built where it is.
    std::shared_ptr<ThumbImageView> icon = m_launcher.iconForOrderIndex(table, count);
    if (!icon || count < 0)
        return;
    // The row scrolls so the new icon shows at its end. Its place is where its home is,
    // which is before its order index when a record has no icon (the saved session).
    const Rect home = icon->home();
    const int shown = m_device.isLandscape() ? 3 : 2;
    const double place = home.width() > 0 ? std::floor(home.origin.x / home.width()) : 0;
    if (place >= shown)
        row->setContentOffset(Point { (place - shown) * home.width(), 0 });
    // It flies in from above the screen to its place.
    const double width = screen->frame().width();
    icon->setFrame(Rect(home.origin.x - width / 2 - 115, 50 - width, home.width(), home.height()));
    Animation::animate(kNewIconFlight, [icon, home] { icon->setFrame(home); });
}

void LibraryRecording::showIconPicture(const std::string& table, const std::string& identifier, const std::shared_ptr<Image>& picture)
{
    std::shared_ptr<ScrollView> row = m_launcher.rowForTable(table);
    if (!row)
        return;
    auto icon = rowIconWhere(*row, [&identifier](ThumbImageView& thumb) { return thumb.imageName() == identifier; });
    if (!icon)
        return;
    // The icon's first picture view holds its record's picture; its other children are
    // the close button and the name field.
    for (auto& child : icon->subviews()) {
        if (auto image = std::dynamic_pointer_cast<ImageView>(child)) {
            image->setImage(picture);
            return;
        }
    }
}

// ---- Recording ----

// No page event may run while the record is taken: the panes' pages stop and lose their
// delegate until the screen reattaches them.
void LibraryRecording::quietPanes()
{
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = m_panes.pane(n);
        if (state->views().webView) {
            state->views().webView->setDelegate({});
            if (state->views().webView->isLoading())
                state->views().webView->stopLoading();
        }
        if (state->views().title && state->views().title->text().empty())
            state->views().title->setText(" ");
    }
}

// What the record names: the three panes' addresses for the session, the title for a
// document, the current pane's page otherwise (and the host its icon comes from). False
// when there is no current pane to take a page from.
bool LibraryRecording::nameRecord(bool isSession, bool isDocument, LumoItem& item, std::string& faviconHost)
{
    if (isSession) {
        item.title = kLastSessionTitle;
        std::optional<std::string>* urls[] = { &item.url1, &item.url2, &item.url3 };
        for (int n = 1; n <= 3; ++n) {
            PaneState* state = m_panes.pane(n);
            const LibraryRecordingPageModes& modes = m_roles.pageModes;
            *urls[n - 1] = modes.isRSSActivated(n) ? modes.RSSfeeds(n) : requestURLText(*state);
        }
        return true;
    }
    if (isDocument) {
        item.title = m_roles.document.documentTitle();
        return true;
    }
    const int current = m_panes.currentPane();
    PaneState* state = m_panes.pane(current);
    if (!state)
        return false;
    item.title = state->views().title ? state->views().title->text() : std::string(" ");
    item.url1 = paneSourceText(*state, m_roles.pageModes, current).empty() ? std::string() : state->currentURL();
    // The host (and port) of the address the view committed to: the page is not asked, so a
    // busy one cannot hold the keeping of a record nor name another host.
    if (auto shown = state->views().webView ? state->views().webView->request() : std::nullopt) {
        const auto& url = shown->url();
        faviconHost = url.port() ? url.host() + ":" + std::to_string(*url.port()) : url.host();
    }
    return true;
}

// The fields every record carries: the layout of the panes, the language, the date and
// the open document.
void LibraryRecording::describeScreen(bool isSession, LumoItem& item)
{
    item.offlineHTMLURL = std::string();
    if (isSession && !item.url3->empty()) {
        std::string first = requestURLText(*m_panes.pane(1));
        if (first.size() >= 8) {
            auto at = first.find("/lumorande_docs");
            item.offlineHTMLURL = at == std::string::npos ? std::nullopt : std::optional<std::string>(first.substr(at));
        }
    }
    std::int32_t* positions[] = { &item.dragbarPosY1, &item.dragbarPosY2, &item.dragbarPosY3 };
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = m_panes.pane(n);
        double y = m_roles.document.isEditorFullScreen() ? state->previousBrowserFrame().origin.y
                                                         : (state->views().browserView ? state->views().browserView->frame().origin.y : 0);
        *positions[n - 1] = static_cast<std::int32_t>(y);
    }
    item.triViewActivated = m_roles.layout.isTriViewActivated() ? 1 : 0;
    item.GPSLocation = "Unused";
    item.tags = "Unused";
    item.likeit = 0;
    item.isEditable = true;
    if (m_roles.speech.readAloudLanguage().empty())
        m_roles.speech.setReadAloudLanguage("UnknownLang");
    item.language = m_roles.speech.readAloudLanguage();
    item.date = currentDate();
    item.scribelContent = std::string();
    item.scribelIDLastSession = static_cast<std::int32_t>(m_roles.document.openDocumentTag());
}

// The read-later copy stores its own record in its own item folder; here the pane only
// shows that the copy is under way.
void LibraryRecording::startReadLaterCopy()
{
    int number = m_panes.currentPane();
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    if (state->views().title)
        state->views().title->setText("Saving current Web Page in your ReadLater Library...");
    if (state->views().activityInd)
        state->views().activityInd->startAnimating();
    Application::shared().setNetworkActivityIndicatorVisible(true);
    if (state->views().title)
        state->views().title->setHidden(true);
    if (state->views().haloBrowserMenuButton)
        state->views().haloBrowserMenuButton->setHidden(true);
    m_roles.pageModes.saveReadLaterOffline(number);
}

// The open document's text, place and size go into its record, which becomes the
// document's at the end of the table.
void LibraryRecording::describeOpenDocument(std::int32_t count, LumoItem& item)
{
    std::shared_ptr<View> window = m_roles.document.documentWindow();
    if (window)
        window->setTag(count);
    item.scribelContent = m_roles.document.documentText();
    if (window) {
        item.scribelOriginX = static_cast<std::int32_t>(window->frame().origin.x);
        item.scribelOriginY = static_cast<std::int32_t>(window->frame().origin.y);
    }
    item.scribelMaximized = m_roles.document.isDocumentMaximized() ? 1 : 0;
    item.scribelIDLastSession = count;
}

// The icon picture, taken with the current pane shown whole; a failed write leaves the
// record without one.
void LibraryRecording::saveRecordIcon(
    const std::string& identifier, const std::string& table, bool isDocument, const std::string& faviconHost)
{
    std::optional<std::array<double, 3>> origins;
    if (!m_roles.screen.isSavingSession()) {
        origins = m_roles.layout.paneOrigins();
        m_roles.layout.layOutPanesForCapture(m_panes.currentPane());
    }
    std::shared_ptr<View> source = isDocument ? m_roles.document.documentWindow() : m_roles.screen.panesView();
    auto icon = library::thumbnailPath(identifier);
    if (source && icon) {
        auto image = isDocument ? getThumbnailImg_faviconURL(*source, true, std::string())
                                : recordIconPicture(*source, faviconHost, identifier, table);
        if (image)
            saveImageBackup_name(*image, *icon);
    }
    m_roles.panes.reattachPageDelegates();
    if (origins) {
        m_roles.layout.setPaneOrigins(*origins);
        m_roles.layout.resizeWebViews();
    }
}

void LibraryRecording::updateLumorandeDB(const std::string& table)
{
    DbManager* store = m_roles.library.libraryStore();
    if (!store)
        return;
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    const char* type = recordTypeOfTable(libraryTable);
    if (!type)
        return;
    const bool isDocument = libraryTable == LibraryTable::Scribels;

    quietPanes();
    const std::int32_t count = store->getLumoRecordsCount(table);
    // The session record; a document made while the session is saved stays a document.
    const bool isSession = m_roles.screen.isSavingSession() && !isDocument;
    LumoItem item;
    std::string faviconHost;
    if (!nameRecord(isSession, isDocument, item, faviconHost)) {
        m_roles.panes.reattachPageDelegates();
        return;
    }
    std::string identifier = makeUUIDString();
    item.kUUID = identifier;
    describeScreen(isSession, item);
    item.kType = type;
    item.orderIndex = count;

    if (libraryTable == LibraryTable::ReadLater) {
        m_roles.panes.reattachPageDelegates();
        startReadLaterCopy();
        return;
    }

    auto folder = library::itemFolderPath(identifier);
    if (folder && m_roles.library.fileHelper())
        m_roles.library.fileHelper()->createDirectory(*folder);
    if (isDocument)
        describeOpenDocument(count, item);
    store->saveRecordLumorandeDB_parent_tableName(item, nullptr, table);
    if (isDocument)
        m_roles.document.endDocumentTyping();

    saveRecordIcon(identifier, table, isDocument, isSession || isDocument ? std::string() : faviconHost);
    if (!m_roles.screen.isSavingSession())
        showNewRecordIcon(table, isDocument);
    m_roles.screen.hideCurtain();
}

// "history" names no library table: the store keeps nothing for it.
void LibraryRecording::updateHistory()
{
    updateLumorandeDB("history");
}
