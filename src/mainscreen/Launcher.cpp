// The launcher's rows of library icons, one per table, the segmented control that picks
// the row shown, and the panel's show, hide and keyboard positions.
//
// A record whose thumbnail is missing keeps its row (the store's rule: nothing is deleted
// on a missing picture); its icon shows a placeholder picture instead.

#include "mainscreen/Launcher.h"

#include "mainscreen/LauncherDocumentIcon.h"
#include "mainscreen/LauncherIconName.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using namespace platform;
using library::LibraryTable;

namespace {

// Height of each row's frame and of its content size.
constexpr double kRowHeight = 230;
// An icon is its picture plus these margins; the image sits 15 in from the icon's left and top.
// The 230×240 placeholder gives a 245×295 icon.
constexpr double kIconExtraWidth = 15;
constexpr double kIconExtraHeight = 55;
// The name field shows at most this many UTF-16 units of the title.
constexpr std::size_t kNameCut = 40;
constexpr std::size_t kPreviewCut = 275;
// The panel's y once hidden, set by hideLauncher.
constexpr double kHiddenY = 1030;
// showBrieflyOnTablet shows the panel after 0.1 s and hides it again after 4 s.
constexpr double kNewIconShowDelay = 0.1;
constexpr double kNewIconHideDelay = 4.0;

// Asked of the device on each call rather than cached.
bool onTablet()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

// A missing view is skipped, so callers can pass outlets that were never filled.
void hide(const std::shared_ptr<View>& view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

// Moves only the y origin; x and size stay.
void setY(const std::shared_ptr<View>& panel, double y)
{
    if (!panel)
        return;
    Rect frame = panel->frame();
    frame.origin.y = y;
    panel->setFrame(frame);
}

// Length is counted in UTF-16 units: a 45-unit title keeps its first 40, while a title of 40 units
// or fewer comes back unchanged.
std::string cut(const std::string& text, std::size_t units)
{
    return text::utf16Length(text) > units ? text::prefix(text, units) : text;
}

// The picture an icon shows when its record's thumbnail is missing: a plain grey card of
// the library's thumbnail size.
std::shared_ptr<Image> launcherPlaceholderThumbnail()
{
    // Built on the first call and shared by every later call. When no bitmap context can be made
    // the result is null, and makeRowIcon then assumes a 230×240 size.
    static std::shared_ptr<Image> placeholder = [] {
        auto context = BitmapContext::createForImage(Size { 230, 240 }, true);
        if (!context)
            return std::shared_ptr<Image>();
        context->setFillColor(Color::grayColor());
        context->fillRect(Rect(0, 0, 230, 240));
        return Image::withBitmap(context->makeImage());
    }();
    return placeholder;
}

}

std::string Launcher::deleteButtonName(const std::string& title)
{
    // Whitespace around the title is dropped: "  News " gives "Delete News", and an empty or blank
    // title gives "Delete the item".
    const std::string name = text::trimWhitespaceAndNewlines(title);
    return "Delete " + (name.empty() ? std::string("the item") : name);
}

std::shared_ptr<TextField> Launcher::makeIconNameField(
    const std::shared_ptr<TextFieldDelegate>& delegate, const std::string& title, bool darkText, long tag, const char* fontName)
{
    // Fixed frame under the picture, inside the icon.
    auto field = std::make_shared<TextField>(Rect(42, 213, 190, 25));
    field->setDelegate(delegate);
    field->setPlaceholder("<Enter Name>");
    // Said by what it is, not by its placeholder's signs.
    setAccessibleName(*field, "Name");
    field->setTextAlignment(TextAlignment::Center);
    field->setFont(Font(fontName, 14));
    setLauncherIconNameColours(*field, darkText);
    field->setReturnKeyType(ReturnKeyType::Done);
    // Done stays disabled while the field is empty, so a name can't be committed blank.
    field->setEnablesReturnKeyAutomatically(true);
    field->setAutocorrectionType(AutocorrectionType::No);
    field->setText(cut(title, kNameCut));
    // The tag is the record's order index, which ties the field to its record as the icon and
    // delete button are tied.
    field->setTag(tag);
    return field;
}

// Loads synchronously. A record without an identifier, one with no thumbnail path, or a failed
// load all give the placeholder.
std::shared_ptr<Image> Launcher::iconPicture(const LumoItem& record)
{
    std::shared_ptr<Image> picture;
    if (auto thumbnail = library::thumbnailPath(record.kUUID.value_or(std::string())))
        picture = takeImageBackup(*thumbnail);
    return picture ? picture : launcherPlaceholderThumbnail();
}

// A row holds icon views only for the places it shows and a screenful either side: a
// library of many thousand records would otherwise build (and every frame walk) views for
// all of them. The views are built as the row scrolls and leave once far out of sight, and
// a table's records are read a page at a time for them, never the whole table.
struct Launcher::RowIcons {
    // The table whose pages are read; rowForTable maps it back to the row.
    std::string table;
    // The row's places: its records but the saved session.
    long places { 0 };
    // The records read so far, for the places from `first` on.
    long first { 0 };
    // A window of records for places first to first+size-1; readRowPlaces replaces it whole.
    std::vector<LumoItem> records;
    // The records are the whole row, not read from a table by page (most visited).
    bool whole { false };

    // Null outside the loaded window. With first 10 and 5 records, place 12 gives records[2] and
    // place 15 gives null.
    const LumoItem* at(long place) const
    {
        const long offset = place - first;
        return offset >= 0 && offset < static_cast<long>(records.size()) ? &records[static_cast<std::size_t>(offset)] : nullptr;
    }
};

// m_lifetime is a token. Its weak copies let deferred work and callbacks check that the launcher
// still lives, and its address keys the run loop's cancellations.
Launcher::Launcher(const LauncherRoles& roles) : m_roles(roles), m_lifetime(std::make_shared<char>())
{
}

Launcher::~Launcher()
{
    // Drops every pending afterDelay request keyed on the token, so none runs on a destroyed
    // launcher.
    RunLoop::main()->cancelPrevious(m_lifetime.get());
}

DbManager* Launcher::libraryStore() const
{
    return m_roles.library.launcherLibrary();
}

// The selector names the request so toggleLauncher can cancel it by name. The step runs only while
// the token is alive.
void Launcher::afterDelay(double delay, const std::string& selector, void (Launcher::*step)())
{
    std::weak_ptr<char> alive = m_lifetime;
    RunLoop::main()->performAfter(delay, alive, selector, Value(), [this, alive, step] {
        if (alive.lock())
            (this->*step)();
    });
}

// ---- Rows ----

std::shared_ptr<ScrollView> Launcher::rowForIconType(const std::string& type) const
{
    // Any other type has no row and gives null.
    if (type == kTypeBookmark)
        return m_views.bookmarksScrollView;
    if (type == kTypeScribel)
        return m_views.scribelsScrollView;
    if (type == kTypeRSS)
        return m_views.RSSScrollView;
    if (type == kTypeReadLater)
        return m_views.readLaterScrollView;
    return nullptr;
}

std::shared_ptr<ScrollView> Launcher::rowForTable(const std::string& table) const
{
    // The four library tables map by enum. The top-visits and search rows use names that are not
    // library tables; any other name gives null.
    if (const std::optional<LibraryTable> libraryTable = library::tableNamed(table)) {
        switch (*libraryTable) {
        case LibraryTable::Bookmarks:
            return m_views.bookmarksScrollView;
        case LibraryTable::Scribels:
            return m_views.scribelsScrollView;
        case LibraryTable::RSS:
            return m_views.RSSScrollView;
        case LibraryTable::ReadLater:
            return m_views.readLaterScrollView;
        }
    }
    if (table == "topvisits_table")
        return m_views.topScrollView;
    if (table == "search_table")
        return m_views.searchScrollView;
    return nullptr;
}

std::shared_ptr<Image> Launcher::placeholderPicture()
{
    return launcherPlaceholderThumbnail();
}

std::optional<std::string> Launcher::picturePath(const std::string& identifier)
{
    // The thumbnail path is relative to the documents folder; an identifier without one gives
    // nullopt.
    auto thumbnail = library::thumbnailPath(identifier);
    if (!thumbnail)
        return std::nullopt;
    return path::appendingPathComponent(Folders::documents(), *thumbnail);
}

namespace {

// The icon's frame follows its picture: it grows or shrinks to it in place.
void fitIconToPicture(ThumbImageView& icon, ImageView& image, std::shared_ptr<const Image> picture)
{
    // `picture` must be non-null. The image keeps its 15,15 inset at the picture's size. Icon and
    // home keep their origins and take the picture's size plus the margins, so fillRow, which
    // reads the home, sees the new size too.
    const Size size = picture->size();
    image.setImage(std::move(picture));
    image.setFrame(Rect(15, 15, size.width, size.height));
    const Size iconSize { size.width + kIconExtraWidth, size.height + kIconExtraHeight };
    icon.setFrame(Rect(icon.frame().origin, iconSize));
    icon.setHome(Rect(icon.home().origin, iconSize));
}

}

void Launcher::showPictureWhenDecoded(
    const std::string& path, const std::string& title, const std::shared_ptr<ThumbImageView>& icon, const std::shared_ptr<ImageView>& image)
{
    // A picture already kept for this path is applied at once, with no decode.
    if (auto kept = m_thumbnails.kept(path)) {
        fitIconToPicture(*icon, *image, kept);
        return;
    }
    std::weak_ptr<ThumbImageView> weakIcon = icon;
    std::weak_ptr<ImageView> weakImage = image;
    // The picture shown when decoding starts; the callback uses it to tell whether something
    // replaced it meanwhile.
    std::shared_ptr<const Image> placeholder = image->image();
    // Only weak references are captured. An icon that fillRow removes before decoding ends is not
    // kept alive, and its result is dropped.
    m_thumbnails.decode(path, weakImage, [weakIcon, weakImage, title, placeholder](std::shared_ptr<Image> decoded) {
        auto icon = weakIcon.lock();
        auto image = weakImage.lock();
        if (!icon || !image)
            return;
        // A picture shown while this one was decoded (the site's icon drawn in) is newer.
        std::shared_ptr<const Image> picture = image->image() != placeholder ? image->image() : decoded;
        // With neither a newer picture nor a decoded one, the placeholder stays and the gap is
        // logged.
        if (!picture) {
            platform::log(format("Missing icon picture for %@: showing a placeholder", title));
            return;
        }
        fitIconToPicture(*icon, *image, picture);
    });
}

std::shared_ptr<Image> Launcher::takeImageBackup(const std::string& relativePath)
{
    // The path is relative to the documents folder; a failed load gives null rather than an error.
    auto image = Image::load(path::appendingPathComponent(Folders::documents(), relativePath), PictureUse::Icon);
    if (!image.ok())
        return nullptr;
    return image.value();
}

namespace {

// Every icon takes the place of the library's picture size with its margins.
constexpr double kIconPlaceWidth = 230 + kIconExtraWidth;

// Turns every scroll of a row into one call, which the launcher uses to refill that row.
class LauncherRowScrolling final : public ScrollViewDelegate {
public:
    explicit LauncherRowScrolling(std::function<void(ScrollView&)> scrolled) : m_scrolled(std::move(scrolled)) { }
    void scrollViewDidScroll(ScrollView& row) override { m_scrolled(row); }

private:
    std::function<void(ScrollView&)> m_scrolled;
};

}

void Launcher::addIconsToScrollView(const std::string& table)
{
    std::shared_ptr<ScrollView> row = rowForTable(table);
    DbManager* store = libraryStore();
    if (!row || !store)
        return;

    View* screen = m_roles.window.launcherScreenView();
    const double width = screen ? screen->bounds().width() : 0;
    // The row is inset 7 from the left and 56 from the top, 30 narrower than the screen. Not
    // clipping lets parts of an icon draw past the row's edges.
    row->setFrame(Rect(7, 56, width - 30, kRowHeight));
    row->setCanCancelContentTouches(false);
    row->setClipsToBounds(false);

    // Names that are not library tables (top visits, search) are read whole. Library tables are
    // only counted here and read a page at a time by readRowPlaces.
    const bool whole = !library::tableNamed(table);
    std::vector<LumoItem> records;
    if (whole)
        records = table == "topvisits_table" ? store->getTopVisits() : store->getLumoRecords_filter(table, "");
    // An empty table returns here, before the old icons are cleared, and leaves the row's icons
    // and RowIcons as they were.
    if (whole ? records.empty() : store->getLumoRecordsCount(table) == 0)
        return;
    // Iterates a copy, because removing a view changes the row's subview list.
    for (auto& icon : std::vector<std::shared_ptr<View>>(row->subviews()))
        icon->removeFromSuperview();

    if (!m_rowScrolling) {
        // The launcher keeps the rows' delegate; the rows hold it weakly.
        m_rowScrolling = std::make_shared<LauncherRowScrolling>([this](ScrollView& scrolled) { fillRow(scrolled); });
    }
    row->setDelegate(m_rowScrolling);
    // operator[] creates the entry on first use, which is what makes fillRow and setRowRecords act
    // on this row.
    RowIcons& icons = m_rowIcons[row.get()];
    icons.table = table;
    icons.whole = whole;
    std::erase_if(records, isSessionRecord);
    // A whole row counts what is left after session records are dropped; a paged row takes its
    // count from the store.
    icons.places = whole ? static_cast<long>(records.size()) : store->getRowRecordsCount(table);
    icons.first = 0;
    icons.records = std::move(records);
    // Each place is 245 wide, so 12 places make a 2940-wide content.
    row->setContentSize(Size { kIconPlaceWidth * static_cast<double>(icons.places), kRowHeight });
    fillRow(*row);
}

void Launcher::setRowRecords(const std::shared_ptr<ScrollView>& row, std::vector<LumoItem> records)
{
    if (!row)
        return;
    // Only rows set up by addIconsToScrollView take records; others are ignored.
    auto found = m_rowIcons.find(row.get());
    if (found == m_rowIcons.end())
        return;
    std::erase_if(records, isSessionRecord);
    RowIcons& icons = found->second;
    // The given list becomes the row's records from place 0, without session records.
    icons.places = static_cast<long>(records.size());
    icons.first = 0;
    icons.records = std::move(records);
    fillRow(*row);
}

void Launcher::readRowPlaces(RowIcons& icons, long first, long end)
{
    // Whole rows are never re-read. A paged row reads only when either end of the wanted range is
    // outside the loaded window.
    if (icons.whole || (icons.at(first) && icons.at(end - 1)))
        return;
    // A screenful more on either side, so that scrolling reads a page now and then rather
    // than on every frame.
    const long spare = end - first;
    // With first 8 and end 16, spare is 8, so places 0 to 24 are read, with the top clamped to the
    // row's place count.
    const long from = std::max(0L, first - spare);
    const long to = std::min(icons.places, end + spare);
    DbManager* store = libraryStore();
    icons.first = from;
    // Without a store the window empties, and the places then build no icons.
    icons.records
        = store ? store->getRowRecords(icons.table, static_cast<int>(from), static_cast<int>(to - from)) : std::vector<LumoItem>();
}

void Launcher::fillRow(ScrollView& row)
{
    auto found = m_rowIcons.find(&row);
    if (found == m_rowIcons.end())
        return;
    RowIcons& icons = found->second;
    const Rect shown = row.bounds();
    // A row not yet laid out (zero width) counts as 1024 wide.
    const double screenful = shown.width() > 0 ? shown.width() : 1024;
    const long places = icons.places;
    // The built range covers the visible area plus a screenful each side. With minX 2450 and width
    // 1024, first is floor(1426/245) = 5 and end is ceil(4498/245) = 19, both clamped to the place
    // count.
    const long first = std::clamp(static_cast<long>(std::floor((shown.minX() - screenful) / kIconPlaceWidth)), 0L, places);
    const long end = std::clamp(static_cast<long>(std::ceil((shown.maxX() + screenful) / kIconPlaceWidth)), first, places);

    // While an icon is dragged the row keeps every icon it has: the drag renumbers them
    // all when it ends.
    bool dragging = m_dragged;
    std::vector<std::shared_ptr<ThumbImageView>> present;
    for (auto& child : row.subviews()) {
        if (auto icon = std::dynamic_pointer_cast<ThumbImageView>(child)) {
            dragging = dragging || icon->isDragging();
            present.push_back(icon);
        }
    }
    std::set<long> built;
    for (auto& icon : present) {
        // The place is taken from the icon's home, not its current frame, so an icon moved away is
        // judged by where it belongs.
        const auto place = static_cast<long>(std::floor(icon->home().origin.x / kIconPlaceWidth));
        if (!dragging && (place < first || place >= end))
            icon->removeFromSuperview();
        else
            built.insert(icon->tag());
    }
    if (first < end)
        readRowPlaces(icons, first, end);
    // The formatter is made only once an icon is actually built.
    std::optional<DateFormatter> dates;
    for (long place = first; place < end; ++place) {
        const LumoItem* record = icons.at(place);
        // Places outside the loaded window, or whose icon already exists, are skipped.
        if (!record || built.contains(record->orderIndex))
            continue;
        if (!dates)
            dates = documentDateFormatter();
        row.addSubview(makeRowIcon(*record, icons.table, kIconPlaceWidth * static_cast<double>(place), *dates));
    }
}

std::shared_ptr<ThumbImageView> Launcher::iconForOrderIndex(const std::string& table, long orderIndex)
{
    // Searches in three steps: icons already in the row, then records already loaded, then the
    // record's place asked of the store. A row never set up gives null.
    std::shared_ptr<ScrollView> row = rowForTable(table);
    auto found = row ? m_rowIcons.find(row.get()) : m_rowIcons.end();
    if (found == m_rowIcons.end())
        return nullptr;
    for (auto& child : row->subviews()) {
        auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
        if (icon && icon->tag() == orderIndex)
            return icon;
    }
    RowIcons& icons = found->second;
    // The whole loaded window is scanned, not only the built range, so an icon can be built for a
    // record out of sight.
    for (long place = icons.first; place < icons.first + static_cast<long>(icons.records.size()); ++place) {
        if (icons.at(place)->orderIndex == orderIndex)
            return addRowIcon(*row, icons, place);
    }
    DbManager* store = libraryStore();
    // A whole row has every record loaded already, so nothing further can be found.
    if (icons.whole || !store)
        return nullptr;
    const long place = store->getRowPlaceOf(table, static_cast<int>(orderIndex));
    // A place at or past the row's count means the order index is not in this row.
    if (place >= icons.places)
        return nullptr;
    readRowPlaces(icons, place, place + 1);
    const LumoItem* record = icons.at(place);
    // The store's answer is checked against the read record before an icon is built.
    return record && record->orderIndex == orderIndex ? addRowIcon(*row, icons, place) : nullptr;
}

std::shared_ptr<ThumbImageView> Launcher::addRowIcon(ScrollView& row, const RowIcons& icons, long place)
{
    // Makes its own formatter, because it builds one icon outside fillRow's loop.
    auto icon = makeRowIcon(*icons.at(place), icons.table, kIconPlaceWidth * static_cast<double>(place), documentDateFormatter());
    row.addSubview(icon);
    return icon;
}

std::shared_ptr<ThumbImageView> Launcher::makeRowIcon(
    const LumoItem& record, const std::string& table, double x, const DateFormatter& dates)
{
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    const std::string identifier = record.kUUID.value_or(std::string());
    // The placeholder shows until the record's picture is decoded on a worker.
    std::shared_ptr<Image> picture = launcherPlaceholderThumbnail();
    // 230×240 is used when no placeholder could be made.
    const Size size = picture ? picture->size() : Size { 230, 240 };
    const Rect frame(x, 0, size.width + kIconExtraWidth, size.height + kIconExtraHeight);
    auto icon = std::make_shared<ThumbImageView>(frame);
    icon->setUserInteractionEnabled(true);
    // The home starts as the first frame; fillRow places icons by it, and fitIconToPicture resizes
    // it.
    icon->setHome(frame);

    auto image = std::make_shared<ImageView>(Rect(15, 15, size.width, size.height));
    image->setImage(picture);
    icon->addSubview(image);
    if (auto path = picturePath(identifier))
        showPictureWhenDecoded(*path, record.title.value_or(std::string()), icon, image);
    else
        platform::log(format("Missing icon picture for %@: showing a placeholder", record.title.value_or(std::string())));

    // An icon built while the rows are edited shows its delete button like the others.
    const bool editable = libraryTable && m_editingIcons && record.isEditable;
    auto deleteButton = Button::create(ButtonType::Custom, Rect(0, 0, 40, 40));
    deleteButton->setImage(Image::named("iconClose.png"), ControlStateNormal);
    setToolTip(*deleteButton, deleteButtonName(record.title.value_or(std::string())));
    deleteButton->setHidden(!editable);
    deleteButton->setAlpha(editable ? 1 : 0);
    // The tag is the record's order index, which is how the delete action finds its record.
    deleteButton->setTag(record.orderIndex);
    std::weak_ptr<char> alive = m_lifetime;
    // The callback runs only while the launcher's token lives. It fires on touch down, not on
    // release.
    deleteButton->addTarget(
        alive, "didPressDeleteIconButton",
        [this, alive](Control& sender) {
            if (alive.lock())
                didPressDeleteIconButton(sender.sharedAs<Button>());
        },
        ControlEventTouchDown);
    icon->addSubview(deleteButton);

    const bool isDocument = libraryTable == LibraryTable::Scribels;
    // The name is drawn in dark text only for records of the scribel type.
    icon->addSubview(makeIconNameField(fieldDelegate(), record.title.value_or(std::string()),
        record.kType == std::optional<std::string>(kTypeScribel), record.orderIndex, "Verdana-Bold"));

    if (isDocument)
        addDocumentDetails(*icon, record, 60, kPreviewCut, dates);

    // Top-visits icons keep the record's own type, and others take their table's. A search-table
    // icon gets no type here.
    if (table == "topvisits_table")
        icon->setType(record.kType.value_or(std::string()));
    else if (libraryTable == LibraryTable::Bookmarks)
        icon->setType(kTypeBookmark);
    else if (isDocument)
        icon->setType(kTypeScribel);
    else if (libraryTable == LibraryTable::RSS)
        icon->setType(kTypeRSS);
    else if (libraryTable == LibraryTable::ReadLater)
        icon->setType(kTypeReadLater);
    icon->setIsEditable(record.isEditable);
    icon->setImageName(identifier);
    icon->setTag(record.orderIndex);
    icon->setDelegate(iconDelegate());
    icon->nameForScreenReader(record.title.value_or(std::string()));
    return icon;
}

std::shared_ptr<ThumbImageViewDelegate> Launcher::iconDelegate()
{
    // Made once and cached, so every icon shares one delegate.
    if (m_iconDelegate)
        return m_iconDelegate;
    // The icons hold their delegate weakly and the launcher keeps it: it reaches the
    // launcher only while the launcher lives.
    auto delegate = std::make_shared<ThumbImageViewDelegate>();
    // forward turns each Launcher method into a callback on the icon.
    auto forward
        = [this](void (Launcher::*report)(ThumbImageView&)) { return [this, report](ThumbImageView& icon) { (this->*report)(icon); }; };
    delegate->thumbImageViewStartedTracking = forward(&Launcher::thumbImageViewStartedTracking);
    delegate->thumbImageViewMoved = forward(&Launcher::thumbImageViewMoved);
    delegate->thumbImageViewStoppedTracking = forward(&Launcher::thumbImageViewStoppedTracking);
    delegate->thumbImageViewWasTapped = forward(&Launcher::thumbImageViewWasTapped);
    delegate->thumbImageViewTapAndHold = forward(&Launcher::thumbImageViewTapAndHold);
    m_iconDelegate = delegate;
    return delegate;
}

void Launcher::updateScribelsScrollView()
{
    // Nothing happens while the app is finishing or without the scribels row.
    if (m_roles.window.launcherAppIsFinishing() || !m_views.scribelsScrollView)
        return;
    // Cleared here as well, because addIconsToScrollView returns before clearing when the table is
    // empty, and a documents row emptied by deletions would otherwise keep its old icons.
    for (auto& icon : std::vector<std::shared_ptr<View>>(m_views.scribelsScrollView->subviews()))
        icon->removeFromSuperview();
    addIconsToScrollView(library::tableName(LibraryTable::Scribels));
}

// ---- Segments ----

std::vector<std::string> Launcher::segmentTitles()
{
    // The order matches the segment indices 0 to 3 handled by launcherControlAction.
    return { "Bookmarks", "Read Later", "Feeds", "Most Visited" };
}

void Launcher::launcherControlAction()
{
    // Without a control, -1 falls to the default and nothing happens.
    switch (m_views.launcherControl ? m_views.launcherControl->selectedSegmentIndex() : -1) {
    case 0:
        showBookmarksIcons();
        break;
    case 1:
        showReadLaterIcons();
        break;
    case 2:
        showRSSIcons();
        break;
    case 3:
        showTopVisitsIcons();
        break;
    default:
        break;
    }
}

void Launcher::showOnly(const std::shared_ptr<ScrollView>& shown)
{
    // A null `shown` hides all six rows, as showScribelsIcons uses.
    for (auto* row : { &m_views.bookmarksScrollView, &m_views.scribelsScrollView, &m_views.RSSScrollView, &m_views.readLaterScrollView,
             &m_views.topScrollView, &m_views.searchScrollView })
        hide(*row, *row != shown);
}

void Launcher::selectSegment(int segment)
{
    if (m_views.launcherControl)
        m_views.launcherControl->setSelectedSegmentIndex(segment);
}

void Launcher::enableEditButton(bool enabled)
{
    if (m_views.editLauncherButton)
        m_views.editLauncherButton->setEnabled(enabled);
}

void Launcher::showBookmarksIcons()
{
    // Editing ends, through editLauncherIcons, before another row shows.
    if (m_editingIcons)
        editLauncherIcons();
    showOnly(m_views.bookmarksScrollView);
    enableEditButton(true);
    selectSegment(0);
}

void Launcher::showReadLaterIcons()
{
    if (m_editingIcons)
        editLauncherIcons();
    showOnly(m_views.readLaterScrollView);
    enableEditButton(true);
    selectSegment(1);
}

void Launcher::showRSSIcons()
{
    if (m_editingIcons)
        editLauncherIcons();
    showOnly(m_views.RSSScrollView);
    enableEditButton(true);
    selectSegment(2);
}

void Launcher::showTopVisitsIcons()
{
    // Unlike the other segments it leaves editing and the edit button as they are. It hides Done
    // and re-reads the top visits on every show.
    showOnly(m_views.topScrollView);
    hide(m_views.editingIconsDone, true);
    selectSegment(3);
    addIconsToScrollView("topvisits_table");
}

void Launcher::showScribelsIcons()
{
    if (m_editingIcons)
        editLauncherIcons();
    showOnly(nullptr);
    enableEditButton(true);
}

void Launcher::showSearchResultsIcons()
{
    // Ignored while icons are edited.
    if (m_editingIcons)
        return;
    showOnly(m_views.searchScrollView);
    enableEditButton(false);
    if (onTablet())
        hide(m_views.launcherURLSearchInput, false);
}

// ---- Show, hide and layout ----

namespace {

// The panel's y for each device and orientation, one set per panel state.
struct PanelPositions {
    double phonePortrait, phoneLandscape, padPortrait, padLandscape;
};
constexpr PanelPositions kShow { 100, -10, 635, 385 };
constexpr PanelPositions kSavedDocuments { 110, 100, 635, 385 };
constexpr PanelPositions kKeyboard { 385, 0, 385, 0 };
constexpr PanelPositions kSearch { 350, 0, 350, 0 };
constexpr PanelPositions kDown { 635, 375, 635, 375 };

}

// On a pad in landscape, kShow gives 385; on a phone in portrait it gives 100.
static double positionFor(const PanelPositions& positions, bool pad, bool landscape)
{
    if (pad)
        return landscape ? positions.padLandscape : positions.padPortrait;
    return landscape ? positions.phoneLandscape : positions.phonePortrait;
}

// The keyboard's place shows on the focused pane's bar, and goes back there when the panel
// closes: with a real keyboard the panel leaves that bar in sight, rising above it when the
// pane is folded at the screen's foot. A handheld screen keeps the panel's places, which
// its on-screen keyboard and the panes' layout were made for.
double Launcher::clearOfFocusedPaneBar(double y)
{
    const auto& panel = m_views.launcherView;
    // When the keyboard takes screen room, or no pane bar is focused, the position is used
    // unchanged.
    const auto bar = KeyboardNotifications::takesScreenRoom() ? std::nullopt : m_roles.panes.launcherFocusedPaneBar();
    if (!panel || !bar)
        return y;
    const double height = panel->frame().height();
    // Overlap test: with y 635, height 300 and a bar from 700 to 744, the bar lies inside 635 to
    // 935, so the panel is raised to 700 - 300 = 400.
    if (bar->maxY() <= y || bar->minY() >= y + height)
        return y;
    const double raised = bar->minY() - height;
    // A raise that would go above the screen's top (negative y) keeps the original position.
    return raised >= 0 ? raised : y;
}

void Launcher::toggleLauncher()
{
    // The user's own show or hide ends the brief show of a new icon.
    RunLoop::main()->cancelPrevious(m_lifetime.get(), "showLauncher", Value());
    RunLoop::main()->cancelPrevious(m_lifetime.get(), "hideLauncher", Value());
    if (m_visible) {
        hideLauncher(true);
    } else {
        showLauncher();
        // Opened by the person: the keyboard goes to its search (not when it shows itself
        // a while, to show where a page went).
        if (m_views.launcherURLSearchInput)
            moveAccessibilityFocus(*m_views.launcherURLSearchInput);
    }
}

void Launcher::showLauncher()
{
    // The open document is saved before anything else changes.
    m_roles.document.launcherSaveOpenDocument();
    if (m_editingIcons)
        editLauncherIcons();
    m_roles.cover.launcherShowCurtain();
    m_roles.document.launcherEndDocumentTyping(true);
    // With no segment selected, as after showSavedDocuments, the panel opens on bookmarks.
    if (m_views.launcherControl && m_views.launcherControl->selectedSegmentIndex() == SegmentedControl::kNoSegment) {
        m_views.launcherControl->setSelectedSegmentIndex(0);
        showBookmarksIcons();
    }
    m_roles.cover.launcherRemovePreviewIcon();

    // The position is worked out before the animation starts, from the device and orientation at
    // this moment.
    const double y = clearOfFocusedPaneBar(positionFor(kShow, onTablet(), m_roles.window.launcherIsLandscape()));
    if (!onTablet())
        m_roles.panes.launcherHidePanesToolbar();
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [this, y] {
        setY(m_views.launcherView, y);
        if (!onTablet() && m_views.launcherControl) {
            Rect frame = m_views.launcherControl->frame();
            // On a phone in landscape the control moves to 90,25 and Done to 405,7; in portrait
            // only the control's x changes, to 5.
            if (m_roles.window.launcherIsLandscape()) {
                frame.origin = Point { 90, 25 };
                if (m_views.editingIconsDone) {
                    Rect done = m_views.editingIconsDone->frame();
                    done.origin = Point { 405, 7 };
                    m_views.editingIconsDone->setFrame(done);
                }
            } else {
                frame.origin.x = 5;
            }
            m_views.launcherControl->setFrame(frame);
        }
    });
    // Set at once, not when the animation ends, so a toggle during the animation hides the panel.
    m_visible = true;
}

void Launcher::hideLauncher(bool animated)
{
    if (m_editingIcons)
        editLauncherIcons();
    // Its search goes with it: the typing does not stay with a field no one sees (which
    // would take the keyboard back the next time the launcher shows itself).
    if (m_views.launcherURLSearchInput && m_views.launcherURLSearchInput->isFirstResponder())
        m_views.launcherURLSearchInput->resignFirstResponder();
    if (m_views.editLauncherButton)
        m_views.editLauncherButton->setTitle(std::string("Edit"), ControlStateNormal);
    m_roles.cover.launcherHideCurtain();
    hide(m_views.scribelsScrollView, true);
    hide(m_views.launcherControl, false);
    // The phone hides the panes' toolbar under the panel; it comes back with the panes
    // (the sketch editor keeps it hidden while it draws).
    if (!onTablet())
        m_roles.panes.launcherRestorePanesToolbar();
    m_roles.document.launcherEndDocumentTyping(false);
    m_visible = false;

    // Puts every segment row back at y 56 and shows only the selected segment's row; the search
    // row is always hidden.
    auto moveAway = [this] {
        setY(m_views.launcherView, kHiddenY);
        for (auto* row : { &m_views.bookmarksScrollView, &m_views.RSSScrollView, &m_views.readLaterScrollView, &m_views.topScrollView,
                 &m_views.searchScrollView })
            setY(*row, 56);
        if (m_views.launcherControl) {
            Rect frame = m_views.launcherControl->frame();
            frame.origin = Point { 109, 320 };
            m_views.launcherControl->setFrame(frame);
        }
        const int segment = m_views.launcherControl ? m_views.launcherControl->selectedSegmentIndex() : SegmentedControl::kNoSegment;
        hide(m_views.bookmarksScrollView, segment != 0);
        hide(m_views.readLaterScrollView, segment != 1);
        hide(m_views.RSSScrollView, segment != 2);
        hide(m_views.topScrollView, segment != 3);
        hide(m_views.searchScrollView, true);
    };
    // Everything before this point takes effect at once, whether or not the move is animated.
    if (animated)
        Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, moveAway);
    else
        moveAway();

    m_maximized = false;
    m_visible = false;
    if (m_views.launcherControl) {
        // Segments 0 and 1 are enabled again whenever the panel hides.
        m_views.launcherControl->setEnabled(true, 0);
        m_views.launcherControl->setEnabled(true, 1);
    }
}

void Launcher::showSavedDocuments()
{
    // The documents row is rebuilt before it shows, so it reflects the current library.
    updateScribelsScrollView();
    if (!onTablet())
        m_roles.document.launcherShowDocumentTitle();
    m_roles.cover.launcherShowCurtain();
    m_roles.document.launcherEndDocumentTyping(true);
    setY(m_views.scribelsScrollView, 56);
    m_roles.cover.launcherRemovePreviewIcon();
    hide(m_views.launcherControl, true);
    showOnly(m_views.scribelsScrollView);
    // No segment stays selected, which is how showSelectedSegmentRow and
    // moveDownLauncherDimissKeyboard know the documents row is showing.
    selectSegment(SegmentedControl::kNoSegment);

    const double y = clearOfFocusedPaneBar(positionFor(kSavedDocuments, onTablet(), m_roles.window.launcherIsLandscape()));
    if (!onTablet())
        m_roles.panes.launcherHidePanesToolbar();
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [this, y] { setY(m_views.launcherView, y); });
    m_visible = true;
}

void Launcher::showSelectedSegmentRow()
{
    const int segment = m_views.launcherControl ? m_views.launcherControl->selectedSegmentIndex() : SegmentedControl::kNoSegment;
    switch (segment) {
    case 0:
        hide(m_views.bookmarksScrollView, false);
        break;
    case 1:
        hide(m_views.readLaterScrollView, false);
        break;
    case 2:
        hide(m_views.RSSScrollView, false);
        break;
    case 3:
        hide(m_views.topScrollView, false);
        break;
    default:
        // kNoSegment lands here, so the documents mode brings back the scribels row.
        hide(m_views.scribelsScrollView, false);
        break;
    }
}

void Launcher::moveUpLauncherWithKeyboard()
{
    const double y = clearOfFocusedPaneBar(positionFor(kKeyboard, onTablet(), m_roles.window.launcherIsLandscape()));
    Animation::animate(0.2, 0, AnimationOptionCurveEaseInOut, [this, y] { setY(m_views.launcherView, y); });
    hide(m_views.launcherControl, true);
    hide(m_views.launcherURLSearchInput, true);
    hide(m_views.closeIcon, true);
    enableEditButton(false);
    // Screen touches are turned off while the keyboard is up and turned back on by
    // moveDownLauncherDimissKeyboard.
    m_roles.window.launcherSetScreenTouchesEnabled(false, false);
    m_roles.cover.launcherShowCurtain();
    showSelectedSegmentRow();
}

void Launcher::moveUpLauncherSearchResults()
{
    enableEditButton(false);
    const double y = clearOfFocusedPaneBar(positionFor(kSearch, onTablet(), m_roles.window.launcherIsLandscape()));
    View* screen = m_roles.window.launcherScreenView();
    const double width = screen ? screen->frame().width() : 0;
    // The search row gets the same frame and touch settings as the rows built in
    // addIconsToScrollView.
    Animation::animate(0.2, 0, AnimationOptionCurveEaseInOut, [this, y, width] {
        setY(m_views.launcherView, y);
        if (auto& row = m_views.searchScrollView) {
            row->setFrame(Rect(7, 56, width - 30, kRowHeight));
            row->setCanCancelContentTouches(false);
            row->setClipsToBounds(false);
        }
    });
    hide(m_views.launcherControl, true);
    if (onTablet())
        hide(m_views.launcherURLSearchInput, false);
    hide(m_views.resizeLauncherButton, true);
    hide(m_views.closeIcon, true);
    m_roles.window.launcherSetScreenTouchesEnabled(false, false);
    m_roles.cover.launcherShowCurtain();
    hide(m_views.bookmarksScrollView, true);
    hide(m_views.readLaterScrollView, true);
    hide(m_views.topScrollView, true);
}

void Launcher::moveDownLauncherDimissKeyboard()
{
    // Nothing happens while a name field is being typed in, so the panel does not drop under that
    // field.
    if (m_typingInField)
        return;
    if (m_editingIcons)
        editLauncherIcons();
    hide(m_views.searchScrollView, true);
    m_searching = false;
    if (m_views.launcherURLSearchInput)
        m_views.launcherURLSearchInput->resignFirstResponder();
    const double y = clearOfFocusedPaneBar(positionFor(kDown, onTablet(), m_roles.window.launcherIsLandscape()));
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [this, y] {
        setY(m_views.launcherView, y);
        setY(m_views.searchScrollView, 56);
    });
    if (onTablet())
        hide(m_views.launcherURLSearchInput, false);
    hide(m_views.closeIcon, false);
    enableEditButton(true);
    m_roles.window.launcherSetScreenTouchesEnabled(true, false);
    // In documents mode the control stays hidden.
    const bool documentsOnly = !m_views.launcherControl || m_views.launcherControl->selectedSegmentIndex() == SegmentedControl::kNoSegment;
    hide(m_views.launcherControl, documentsOnly);
    showSelectedSegmentRow();
}

void Launcher::showBrieflyOnTablet()
{
    // Only on a tablet, and only when the panel is hidden. Each delayed step checks the visibility
    // again when it runs, and toggleLauncher cancels both.
    if (!onTablet() || m_visible)
        return;
    afterDelay(kNewIconShowDelay, "showLauncher", &Launcher::showIfHidden);
    afterDelay(kNewIconHideDelay, "hideLauncher", &Launcher::hideIfShown);
}

void Launcher::showIfHidden()
{
    if (!m_visible)
        showLauncher();
}

void Launcher::hideIfShown()
{
    if (m_visible)
        hideLauncher(true);
}

// ---- The saved session's icon ----

void Launcher::removeSessionIcon(int deletedIndex)
{
    DbManager* store = libraryStore();
    // Re-reads the bookmarks, which become the row's records below.
    if (store)
        m_records = store->getLumoRecords_filter(library::tableName(LibraryTable::Bookmarks), "");
    auto& row = m_views.bookmarksScrollView;
    if (!row)
        return;
    std::vector<std::shared_ptr<View>> removed;
    for (auto& child : row->subviews()) {
        auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
        if (!icon)
            continue;
        // Removals are collected and done after the loop, so the loop never changes the list it
        // walks.
        if (icon->tag() == deletedIndex) {
            removed.push_back(icon);
            continue;
        }
        // Later icons close the gap: deleting 3 turns 4 and 5 into 3 and 4. The icon's parts, such
        // as the delete button and name field, take the same tag so they keep finding their
        // record.
        if (icon->tag() > deletedIndex) {
            const long tag = icon->tag() - 1;
            for (auto& part : icon->subviews())
                part->setTag(tag);
            icon->setTag(tag);
        }
    }
    for (auto& icon : removed)
        icon->removeFromSuperview();
    // The fresh records reset the row's window from place 0 and refill the visible places.
    setRowRecords(row, m_records);
}

void Launcher::registerActions(ActionRegistry& registry)
{
    using Method = void (Launcher::*)();
    // Each registered action name maps to one of these methods.
    static constexpr std::pair<const char*, Method> kActions[] = {
        { "launcherControlAction", &Launcher::launcherControlAction },
        { "editLauncherIcons", &Launcher::editLauncherIcons },
        { "toggleLauncher", &Launcher::toggleLauncher },
        { "showSavedDocuments", &Launcher::showSavedDocuments },
    };
    // The launcher's lifetime keys its actions, so `this` is alive whenever one runs.
    for (const auto& [name, method] : kActions)
        registry.add(name, m_lifetime, [this, method = method] { (this->*method)(); });
}
