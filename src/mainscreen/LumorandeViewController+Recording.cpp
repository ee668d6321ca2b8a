// Recording what the user looks at as a new library item: the current pane's page as a
// bookmark or feed, the open document as a document record, or, while the session is
// being saved, all three panes and the document as "Last Session". Each record gets a new
// identifier, its item folder and an icon picture "thumbnail.png" in that folder.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "mainscreen/ThumbImageView.h"
#include "utilities/FileHelper.h"
#include "utilities/UIImageResize.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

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

// The site's icon at the host's root, or nothing. The host comes from the page, so it
// must name a host and nothing more: anything that would change the address is refused.
std::shared_ptr<Image> fetchFavicon(const std::string& host)
{
    if (host.empty())
        return nullptr;
    auto url = net::URL::parse(format("http://%@/favicon.ico", host));
    if (!url || url->path() != "/favicon.ico" || url->query() || url->fragment() || url->user())
        return nullptr;
    std::string authority = url->port() ? format("%@:%d", url->host(), *url->port()) : url->host();
    if (authority != text::toLowerASCII(host))
        return nullptr;
    net::URLRequest request(*url);
    request.setTimeoutInterval(kFaviconTimeout);
    request.setMaximumBodyLength(kMaxFaviconBytes);
    auto result = net::URLConnection::sendSynchronousRequest(request);
    if (result.error || result.data.empty() || result.data.size() > kMaxFaviconBytes)
        return nullptr;
    auto image = Image::decode(result.data);
    return image.ok() ? image.value() : nullptr;
}

std::string requestURLText(const PaneState& state)
{
    if (!state.webView)
        return {};
    auto request = state.webView->request();
    return request ? request->url().absoluteString() : std::string();
}

std::string paneSourceText(const PaneState& state)
{
    if (state.isRSSActivated)
        return state.RSSfeeds;
    if (state.isReaderActivated)
        return state.currentURL;
    return requestURLText(state);
}

}

Size LumorandeViewController::thumbnailCaptureSize(Size frame) const
{
    const bool landscape = shell.isOrientationLandscape;
    Size size;
    if (!isPad())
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

std::shared_ptr<Image> LumorandeViewController::getThumbnailImg_faviconURL(View& view, bool isDocument, const std::string& faviconHost)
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
    std::shared_ptr<Image> favicon = isDocument ? nullptr : fetchFavicon(faviconHost);

    auto context = BitmapContext::createForImage(kIconPictureSize);
    if (!context)
        return nullptr;
    if (picture) {
        const double top = !isPad() && shell.isOrientationLandscape ? -38 : 0;
        context->drawImage(*picture, Rect(0, top, picture->size().width, picture->size().height));
    }
    if (!isDocument) {
        if (auto border = Image::named("thumbborder.png"))
            context->drawImage(*border, Rect(0, 0, border->size().width, border->size().height));
    }
    if (favicon)
        context->drawImage(*favicon, kFaviconFrame);
    return context->makeUIImage();
}

namespace {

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

// No page event may run while the record is taken: the panes' pages stop and lose their
// delegate until reattachPageDelegates.
void quietPanes(LumorandeViewController& c)
{
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = c.pane(n);
        if (state->webView) {
            state->webView->setDelegate({});
            if (state->webView->isLoading())
                state->webView->stopLoading();
        }
        if (state->title && state->title->text().empty())
            state->title->setText(" ");
    }
}

void reattachPageDelegates(LumorandeViewController& c)
{
    auto self = c.sharedAs<LumorandeViewController>();
    for (int n = 1; n <= 3; ++n) {
        if (c.pane(n)->webView)
            c.pane(n)->webView->setDelegate(self);
    }
}

// What the record names: the three panes' addresses for the session, the title for a
// document, the current pane's page otherwise (and the host its icon comes from). False
// when there is no current pane to take a page from.
bool nameRecord(LumorandeViewController& c, bool isSession, bool isDocument, LumoItem& item, std::string& faviconHost)
{
    if (isSession) {
        item.title = kLastSessionTitle;
        std::optional<std::string>* urls[] = { &item.url1, &item.url2, &item.url3 };
        for (int n = 1; n <= 3; ++n) {
            PaneState* state = c.pane(n);
            *urls[n - 1] = state->isRSSActivated ? state->RSSfeeds : requestURLText(*state);
        }
        return true;
    }
    if (isDocument) {
        item.title = c.documentEditor().title();
        return true;
    }
    PaneState* state = c.pane(c.shell.currentLumorandeViewId);
    if (!state)
        return false;
    item.title = state->title ? state->title->text() : std::string(" ");
    item.url1 = paneSourceText(*state).empty() ? std::string() : state->currentURL;
    if (state->webView)
        faviconHost = state->webView->stringByEvaluatingJavaScriptFromString("location.hostname");
    return true;
}

// The fields every record carries: the layout of the panes, the language, the date and
// the open document.
void describeScreen(LumorandeViewController& c, bool isSession, LumoItem& item)
{
    item.offlineHTMLURL = std::string();
    if (isSession && !item.url3->empty()) {
        std::string first = requestURLText(*c.pane(1));
        if (first.size() >= 8) {
            auto at = first.find("/lumorande_docs");
            item.offlineHTMLURL = at == std::string::npos ? std::nullopt : std::optional<std::string>(first.substr(at));
        }
    }
    std::int32_t* positions[] = { &item.dragbarPosY1, &item.dragbarPosY2, &item.dragbarPosY3 };
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = c.pane(n);
        double y = c.documentEditor().isFullScreen() ? state->previousBrowserFrame.origin.y
                                                     : (state->browserView ? state->browserView->frame().origin.y : 0);
        *positions[n - 1] = static_cast<std::int32_t>(y);
    }
    item.triViewActivated = c.browser.isTriViewActivated ? 1 : 0;
    item.GPSLocation = "Unused";
    item.tags = "Unused";
    item.likeit = 0;
    item.isEditable = true;
    if (c.readAloudFeature().TTSLang().empty())
        c.readAloudFeature().setTTSLang("UnknownLang");
    item.language = c.readAloudFeature().TTSLang();
    item.date = currentDate();
    item.scribelContent = std::string();
    item.scribelIDLastSession = static_cast<std::int32_t>(c.documentEditor().openDocumentIndex());
}

// The read-later copy stores its own record in its own item folder; here the pane only
// shows that the copy is under way.
void startReadLaterCopy(LumorandeViewController& c)
{
    int number = c.shell.currentLumorandeViewId;
    PaneState* state = c.pane(number);
    if (!state)
        return;
    if (state->title)
        state->title->setText("Saving current Web Page in your ReadLater Library...");
    if (state->activityInd)
        state->activityInd->startAnimating();
    Application::shared().setNetworkActivityIndicatorVisible(true);
    if (state->title)
        state->title->setHidden(true);
    if (state->haloBrowserMenuButton)
        state->haloBrowserMenuButton->setHidden(true);
    c.saveReadLaterOffline(number);
}

// The open document's text, place and size go into its record, which becomes the
// document's at the end of the table.
void describeOpenDocument(LumorandeViewController& c, std::int32_t count, LumoItem& item)
{
    auto& editor = c.documentEditor();
    editor.setOpenDocumentIndex(count);
    item.scribelContent = editor.text();
    if (editor.documentWindow()) {
        item.scribelOriginX = static_cast<std::int32_t>(editor.documentWindow()->frame().origin.x);
        item.scribelOriginY = static_cast<std::int32_t>(editor.documentWindow()->frame().origin.y);
    }
    item.scribelMaximized = editor.isMaximized() ? 1 : 0;
    item.scribelIDLastSession = count;
}

// The icon picture, taken with the current pane shown whole; a failed write leaves the
// record without one.
void saveRecordIcon(LumorandeViewController& c, const std::string& identifier, bool isDocument, const std::string& faviconHost)
{
    std::optional<std::array<double, 3>> origins;
    if (!c.shell.isAppFinishing) {
        origins = c.paneOrigins();
        c.layOutPanesForCapture(c.shell.currentLumorandeViewId);
    }
    std::shared_ptr<View> source
        = isDocument ? std::static_pointer_cast<View>(c.documentEditor().documentWindow()) : c.views.browsersRootView;
    auto icon = library::thumbnailPath(identifier);
    if (source && icon) {
        if (auto image = c.getThumbnailImg_faviconURL(*source, isDocument, faviconHost))
            c.saveImageBackup_name(*image, *icon);
    }
    reattachPageDelegates(c);
    if (origins) {
        c.setPaneOrigins(*origins);
        c.updateTabs();
        c.resizeWebViews();
    }
}

}

void LumorandeViewController::updateLumorandeDB(const std::string& table)
{
    if (!dbManager)
        return;
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    const char* type = recordTypeOfTable(libraryTable);
    if (!type)
        return;
    const bool isDocument = libraryTable == LibraryTable::Scribels;

    quietPanes(*this);
    auto count = static_cast<std::int32_t>(dbManager->getLumoRecords_filter(table, "").size());
    // The session record; a document made while the session is saved stays a document.
    const bool isSession = shell.isAppFinishing && !isDocument;
    LumoItem item;
    std::string faviconHost;
    if (!nameRecord(*this, isSession, isDocument, item, faviconHost)) {
        reattachPageDelegates(*this);
        return;
    }
    std::string identifier = makeUUIDString();
    item.kUUID = identifier;
    describeScreen(*this, isSession, item);
    item.kType = type;
    item.orderIndex = count;

    if (libraryTable == LibraryTable::ReadLater) {
        reattachPageDelegates(*this);
        startReadLaterCopy(*this);
        return;
    }

    auto folder = library::itemFolderPath(identifier);
    if (folder && fileHelper)
        fileHelper->createDirectory(*folder);
    if (isDocument)
        describeOpenDocument(*this, count, item);
    dbManager->saveRecordLumorandeDB_parent_tableName(item, nullptr, table);
    if (isDocument && documentEditor().textView())
        documentEditor().textView()->resignFirstResponder();

    saveRecordIcon(*this, identifier, isDocument, isSession || isDocument ? std::string() : faviconHost);
    if (!shell.isAppFinishing)
        showNewRecordIcon(table, isDocument);
    if (views.frontalCortain)
        views.frontalCortain->setHidden(true);
}

bool LumorandeViewController::saveImageBackup_name(const Image& image, const std::string& relativePath)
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

void LumorandeViewController::showNewRecordIcon(const std::string& table, bool isDocument)
{
    // The row is rebuilt from its table, so the new icon takes its place after the others
    // whether or not the launcher is up.
    addIconsToScrollView(table);
    if (isDocument)
        return;
    revealNewestIcon(table);
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    if (libraryTable == LibraryTable::Bookmarks)
        showBookmarksIcons();
    else if (libraryTable == LibraryTable::RSS)
        showRSSIcons();
    else if (libraryTable == LibraryTable::ReadLater)
        showReadLaterIcons();
    launcher().showBrieflyOnTablet();
}

void LumorandeViewController::revealNewestIcon(const std::string& table)
{
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    if (libraryTable != LibraryTable::Bookmarks && libraryTable != LibraryTable::RSS && libraryTable != LibraryTable::ReadLater)
        return;
    std::shared_ptr<ScrollView> row = launcher().rowForTable(table);
    if (!row || !dbManager || !view())
        return;
    const int count = dbManager->getLumoRecordsCount(table) - 1;
    std::shared_ptr<ThumbImageView> icon;
    for (auto& child : row->subviews()) {
        if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child); thumb && thumb->tag() == count)
            icon = thumb;
    }
    if (!icon || count < 0)
        return;
    // The row scrolls so the new icon shows at its end. Its place is where its home is,
    // which is before its order index when a record has no icon (the saved session).
    const Rect home = icon->home();
    const int shown = shell.isOrientationLandscape ? 3 : 2;
    const double place = home.width() > 0 ? std::floor(home.origin.x / home.width()) : 0;
    if (place >= shown)
        row->setContentOffset(Point { (place - shown) * home.width(), 0 });
    // It flies in from above the screen to its place.
    const double width = view()->frame().width();
    icon->setFrame(Rect(home.origin.x - width / 2 - 115, 50 - width, home.width(), home.height()));
    Animation::animate(kNewIconFlight, [icon, home] { icon->setFrame(home); });
}
