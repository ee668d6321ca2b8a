// Launcher editing: icon edit mode, reordering a row by dragging an icon sideways (the row
// scrolls by itself near its edges), deleting documents, and renaming items in the name
// field under each icon.
//
// A record's order index is both its icon's place in the row and the key the store reads
// it by, so every change keeps a table's order indexes dense (0..n-1) and the icons' tags
// equal to them. The saved session has no icon: in the bookmarks row the places after it
// are one less than the indexes. Renumbering a table is written in one transaction: a
// failure leaves the old numbering whole rather than half of a new one.

#include "mainscreen/Launcher.h"

#include "mainscreen/ThumbImageView.h"

#include "browser/CommandSheet.h"
#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace platform;
using library::LibraryTable;

namespace {

constexpr double kAutoscrollTick = 1.0 / 60.0;

bool editingOnTablet()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

std::vector<std::shared_ptr<ThumbImageView>> iconsOf(const std::shared_ptr<ScrollView>& row)
{
    std::vector<std::shared_ptr<ThumbImageView>> icons;
    if (!row)
        return icons;
    for (auto& child : row->subviews()) {
        if (auto icon = std::dynamic_pointer_cast<ThumbImageView>(child))
            icons.push_back(icon);
    }
    return icons;
}

void retag(View& icon, long tag)
{
    for (auto& child : icon.subviews())
        child->setTag(tag);
    icon.setTag(tag);
}

double edgeZone()
{
    return editingOnTablet() ? 65 : 85;
}

std::size_t minimumIconsToScroll()
{
    return editingOnTablet() ? 3 : 1;
}

}

bool Launcher::mostVisitedSelected() const
{
    return m_views.launcherControl && m_views.launcherControl->selectedSegmentIndex() == 3;
}

const char* Launcher::tableForRow(const std::shared_ptr<View>& row) const
{
    if (!row)
        return nullptr;
    if (row == m_views.bookmarksScrollView)
        return library::tableName(LibraryTable::Bookmarks);
    if (row == m_views.scribelsScrollView)
        return library::tableName(LibraryTable::Scribels);
    if (row == m_views.RSSScrollView)
        return library::tableName(LibraryTable::RSS);
    if (row == m_views.readLaterScrollView)
        return library::tableName(LibraryTable::ReadLater);
    return nullptr;
}

// The confirmation names what goes.
const char* Launcher::deleteButtonTitle(const std::shared_ptr<View>& row) const
{
    const char* table = tableForRow(row);
    if (!table || library::tableNamed(table) == LibraryTable::Scribels)
        return "Delete Document";
    if (library::tableNamed(table) == LibraryTable::Bookmarks)
        return "Delete Bookmark";
    if (library::tableNamed(table) == LibraryTable::RSS)
        return "Delete Feed";
    return "Delete Read Later Copy";
}

// ---- Edit mode ----

void Launcher::editLauncherIcons()
{
    if (m_deletingIcon || mostVisitedSelected())
        return;
    m_editingIcons = !m_editingIcons;
    const bool on = m_editingIcons;
    if (m_views.editLauncherButton)
        m_views.editLauncherButton->setTitle(std::string(on ? "Done" : "Edit"), ControlStateNormal);
    if (editingOnTablet() && m_views.launcherURLSearchInput)
        m_views.launcherURLSearchInput->setHidden(on);
    if (m_views.editingIconsDone)
        m_views.editingIconsDone->setHidden(!on);
    if (m_views.closeIcon)
        m_views.closeIcon->setHidden(on);

    // Every row of the library gets its delete buttons: bookmarks, feeds and read-later
    // copies are removed the way documents are.
    DbManager* store = libraryStore();
    Animation::animate(0.3, [this, on, store] {
        for (auto* row :
            { &m_views.scribelsScrollView, &m_views.bookmarksScrollView, &m_views.RSSScrollView, &m_views.readLaterScrollView }) {
            const char* table = tableForRow(*row);
            for (auto& icon : iconsOf(*row)) {
                for (auto& child : icon->subviews()) {
                    auto button = std::dynamic_pointer_cast<Button>(child);
                    if (!button || !store || !table)
                        continue;
                    if (!store->lumoRecordIsEditable_orderIndex(table, static_cast<int>(button->tag())))
                        continue;
                    button->setHidden(!on);
                    button->setAlpha(on ? 1 : 0);
                }
            }
        }
    });
}

// ---- Icon reports ----

void Launcher::thumbImageViewStartedTracking(ThumbImageView& icon)
{
    if (m_iconScrollView && icon.superview() == m_iconScrollView)
        m_iconScrollView->bringSubviewToFront(icon.sharedAs<View>());
}

void Launcher::thumbImageViewTapAndHold(ThumbImageView& icon)
{
    if (m_iconScrollView && icon.superview() == m_iconScrollView)
        m_iconScrollView->bringSubviewToFront(icon.sharedAs<View>());
    editLauncherIcons();
}

// A tap opens the icon's record, unless it ends a deletion or lands on the delete button's
// corner, or the row is being edited.
void Launcher::thumbImageViewWasTapped(ThumbImageView& icon)
{
    if (m_typingInField) {
        // While an icon's name is typed the icons stay still. Other typing (the search, or
        // the document the keyboard went through on its way to this icon) ends, and the
        // icon opens.
        auto typing = std::dynamic_pointer_cast<View>(Responder::firstResponder());
        if (typing && std::dynamic_pointer_cast<ThumbImageView>(typing->superview()))
            return;
        if (typing)
            typing->resignFirstResponder();
        m_typingInField = false;
    }
    if (auto row = rowForIconType(icon.type()))
        m_iconScrollView = row;
    if (m_iconScrollView && icon.superview() == m_iconScrollView)
        m_iconScrollView->bringSubviewToFront(icon.sharedAs<View>());
    if (m_deletingIcon) {
        m_deletingIcon = false;
        return;
    }
    const Point lifted = icon.touchLocation();
    if (lifted.x <= 40 && lifted.y <= 40)
        return;
    if (m_editingIcons)
        return;
    m_roles.library.launcherOpenItem(static_cast<int>(icon.tag()), icon.type());
}

void Launcher::thumbImageViewMoved(ThumbImageView& icon)
{
    if (mostVisitedSelected())
        return;
    auto row = rowForIconType(icon.type());
    if (!row)
        return;
    m_iconScrollView = row;
    auto self = icon.sharedAs<ThumbImageView>();
    if (icon.superview() == row)
        row->bringSubviewToFront(self);

    maybeAutoscrollForThumb(icon);

    if (!icon.frame().intersects(row->bounds()))
        return;

    const Rect home = icon.home();
    const bool goingRight = icon.frame().origin.x > home.origin.x;
    const Point finger = icon.convertPointToView(icon.touchLocation(), row.get());
    const double low = goingRight ? home.maxX() : finger.x;
    const double high = goingRight ? finger.x : home.origin.x;

    double moved = 0;
    for (auto& other : iconsOf(row)) {
        if (other == self || other->isHidden())
            continue;
        const double centre = other->home().midX();
        if (centre < low || centre > high)
            continue;
        Rect otherHome = other->home();
        otherHome.origin.x += goingRight ? -home.width() : home.width();
        other->setHome(otherHome);
        other->goHome();
        m_dragged = true;
        moved += other->frame().width();
    }
    if (moved != 0) {
        Rect newHome = home;
        newHome.origin.x += goingRight ? moved : -moved;
        icon.setHome(newHome);
    }
}

void Launcher::thumbImageViewStoppedTracking(ThumbImageView& icon)
{
    m_autoscrollTimer.reset();
    if (auto row = rowForIconType(icon.type()))
        m_iconScrollView = row;
    if (!m_dragged)
        return;
    if (const char* table = tableForRecordType(icon.type()))
        reIndexIconsRecords(table);
    m_dragged = false;
}

// ---- Automatic scrolling ----

void Launcher::maybeAutoscrollForThumb(ThumbImageView& icon)
{
    m_autoscrollDistance = 0;
    auto row = rowForIconType(icon.type());
    if (row)
        m_iconScrollView = row;
    if (row && icon.frame().intersects(row->bounds()) && iconsOf(row).size() > minimumIconsToScroll()) {
        const Point finger = icon.convertPointToView(icon.touchLocation(), row.get());
        const double left = row->bounds().minX();
        const double right = row->bounds().maxX();
        if (finger.x - left < edgeZone())
            m_autoscrollDistance = -autoscrollDistanceForProximityToEdge(static_cast<float>(finger.x - left));
        else if (right - finger.x < edgeZone())
            m_autoscrollDistance = autoscrollDistanceForProximityToEdge(static_cast<float>(right - finger.x));
    }
    if (m_autoscrollDistance == 0) {
        m_autoscrollTimer.reset();
        return;
    }
    if (m_autoscrollTimer && m_autoscrollTimer->isActive())
        return;
    m_autoscrollTimer = std::make_shared<Timer>();
    // The timer is the launcher's and stops with it.
    std::weak_ptr<ThumbImageView> weakIcon = icon.sharedAs<ThumbImageView>();
    m_autoscrollTimer->start(
        kAutoscrollTick, RunLoop::Repeats::Yes,
        [this, weakIcon] {
            if (auto moving = weakIcon.lock())
                autoscrollTimerFired(moving);
        },
        RunLoop::main());
}

float Launcher::autoscrollDistanceForProximityToEdge(float distance)
{
    return std::ceil((static_cast<float>(edgeZone()) - distance) / 5.0f);
}

void Launcher::autoscrollTimerFired(const std::shared_ptr<ThumbImageView>& icon)
{
    legalizeAutoscrollDistance();
    auto row = m_iconScrollView;
    if (!row || !icon)
        return;
    Point offset = row->contentOffset();
    offset.x += m_autoscrollDistance;
    row->setContentOffset(offset);
    icon->moveByOffset(Point { m_autoscrollDistance, 0 });
}

void Launcher::legalizeAutoscrollDistance()
{
    if (m_iconScrollView)
        m_autoscrollDistance = legalizeAutoscrollDistance(m_autoscrollDistance, *m_iconScrollView);
}

float Launcher::legalizeAutoscrollDistance(float distance, const ScrollView& row)
{
    const float offset = static_cast<float>(row.contentOffset().x);
    const float least = -offset;
    const float most = static_cast<float>(row.contentSize().width - (row.frame().width() + offset));
    return std::max(least, std::min(distance, most));
}

// ---- Re-indexing ----

void Launcher::reIndexIconsRecords(const std::string& table)
{
    DbManager* store = libraryStore();
    if (!store)
        return;
    if (library::tableNamed(table))
        m_records = store->getLumoRecords_filter(table, "");
    const auto icons = iconsOf(m_iconScrollView);
    const long count = static_cast<long>(m_records.size());

    // The icons share out the order indexes they hold among themselves, the k-th place
    // taking the k-th smallest: a record with no icon (the saved session) keeps its index,
    // and with every record shown the k-th place is index k.
    std::vector<long> held;
    held.reserve(icons.size());
    for (auto& icon : icons)
        held.push_back(icon->tag());
    std::sort(held.begin(), held.end());
    const long places = std::min(count, static_cast<long>(held.size()));

    struct Move {
        std::shared_ptr<ThumbImageView> icon;
        long index;
    };
    // The row holds icons for a run of places only; the first of them takes the smallest
    // index held.
    long firstPlace = 0;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const double width = icons[i]->frame().width();
        const long place = width > 0 ? static_cast<long>(icons[i]->frame().origin.x / width) : 0;
        firstPlace = i == 0 ? place : std::min(firstPlace, place);
    }
    std::vector<Move> moves;
    for (auto& icon : icons) {
        const double width = icon->frame().width();
        long place = (width > 0 ? static_cast<long>(icon->frame().origin.x / width) : 0) - firstPlace;
        if (place >= places) {
            place = places - 1;
            platform::log("ERROR indexs");
        }
        moves.push_back({ icon, place >= 0 ? held[static_cast<std::size_t>(place)] : -1 });
    }

    store->beginTransaction();
    bool stored = true;
    for (auto& move : moves) {
        const long oldIndex = move.icon->tag();
        if (oldIndex < 0 || oldIndex >= count || move.index < 0)
            continue;
        LumoItem record = m_records[static_cast<std::size_t>(oldIndex)];
        record.orderIndex = static_cast<std::int32_t>(move.index);
        stored = store->updateLumoRecord_tableName(record, table) && stored;
    }
    if (!stored) {
        store->rollbackTransaction();
        platform::log("Unable to store the new order of " + table);
        return;
    }
    store->commitTransaction();

    bool editorRetagged = false;
    for (auto& move : moves) {
        if (move.index < 0)
            continue;
        if (library::tableNamed(table) == LibraryTable::Scribels && !editorRetagged
            && move.icon->tag() == m_roles.openDocument.launcherOpenDocumentIndex()) {
            m_roles.openDocument.launcherSetOpenDocumentIndex(move.index);
            editorRetagged = true;
        }
        retag(*move.icon, move.index);
    }
    setRowRecords(m_iconScrollView, store->getLumoRecords_filter(table, ""));
}

void Launcher::reIndexIconsCheck(const std::string& table)
{
    DbManager* store = libraryStore();
    if (!store)
        return;
    m_records = store->getLumoRecords_filter(table, "");
    if (m_records.size() < 3)
        return;
    store->beginTransaction();
    bool stored = true;
    for (std::size_t position = 0; position < m_records.size(); ++position) {
        LumoItem& record = m_records[position];
        if (record.orderIndex == static_cast<std::int32_t>(position))
            continue;
        record.orderIndex = static_cast<std::int32_t>(position);
        stored = store->updateLumoRecord_tableName(record, table) && stored;
    }
    if (stored)
        store->commitTransaction();
    else
        store->rollbackTransaction();
}

// ---- Deleting ----

void Launcher::didPressDeleteIconButton(const std::shared_ptr<Button>& button)
{
    if (m_deletingIcon || !button)
        return;
    m_pendingDeleteButton = button;
    m_roles.cover.launcherShowCurtain();
    auto icon = button->superview();
    std::weak_ptr<char> alive = m_lifetime;
    m_deleteSheet = CommandSheet::create(sheetrows::deleteConfirmation(deleteButtonTitle(icon ? icon->superview() : nullptr)),
        [this, alive](const CommandSheet& sheet, int index) {
            // A sheet still up when the launcher goes answers nothing.
            if (!alive.lock())
                return;
            m_roles.cover.launcherHideCurtain();
            if (sheet.commandAt(index) == SheetCommand::DeleteDocument)
                didPressDeleteIconButton2(m_pendingDeleteButton);
        });
    const auto& sheet = m_deleteSheet->sheet();
    sheet->setCancelButtonIndex(0);
    sheet->setDestructiveButtonIndex(1);
    sheet->showFromRect(button->frame(), icon ? icon : std::static_pointer_cast<View>(button), false);
}

// One deletion: the pressed icon's row and table, and whether its record went.
struct Launcher::DeleteStep {
    long tag { 0 };
    std::shared_ptr<ScrollView> row;
    const char* table { nullptr };
    std::vector<std::shared_ptr<ThumbImageView>> icons;
    bool deleted { false };

    bool isDocuments() const { return table && library::tableNamed(table) == LibraryTable::Scribels; }
};

void Launcher::didPressDeleteIconButton2(const std::shared_ptr<Button>& button)
{
    DbManager* store = libraryStore();
    if (m_deletingIcon || !button || !store)
        return;
    m_deletingIcon = true;

    DeleteStep step;
    step.tag = button->tag();
    auto icon = button->superview();
    step.row = std::dynamic_pointer_cast<ScrollView>(icon ? icon->superview() : nullptr);
    step.table = tableForRow(step.row);
    m_iconScrollView = step.row;
    step.icons = iconsOf(step.row);

    if (step.table) {
        step.deleted = deleteIconRecord(step);
        m_records = store->getLumoRecords_filter(step.table, "");
    }
    if (step.deleted) {
        closeDeletedGap(step);
        setRowRecords(step.row, m_records);
    }
    if (step.row) {
        const auto shown
            = std::count_if(m_records.begin(), m_records.end(), [](const LumoItem& record) { return !isSessionRecord(record); });
        step.row->setContentSize(Size { 250.0 * static_cast<double>(shown), step.row->frame().height() });
    }

    if (step.isDocuments() && m_records.empty()) {
        m_roles.openDocument.launcherDocumentsEmptied();
        hideLauncher(true);
    }
    afterDelay(0.6, "canDeleteIconsAgain", &Launcher::canDeleteIconsAgain);
}

// Deletes the record of the shown icon with the step's tag, its icon and its item folder;
// the open document it was empties. False when nothing was deleted.
bool Launcher::deleteIconRecord(DeleteStep& step)
{
    DbManager* store = libraryStore();
    auto shown = std::find_if(step.icons.begin(), step.icons.end(),
        [&](const std::shared_ptr<ThumbImageView>& candidate) { return !candidate->isHidden() && candidate->tag() == step.tag; });
    if (shown == step.icons.end())
        return false;
    LumoItem record = store->getLumoRecordAt_tableName(static_cast<int>(step.tag), step.table);
    if (!record.kType)
        return false;
    // The delete and the renumbering of the rows after it are one transaction.
    if (!store->deleteLumoRecordClosingGap_tableName(record, step.table))
        return false;
    (*shown)->removeFromSuperview();
    if (step.isDocuments() && m_roles.openDocument.launcherOpenDocumentIndex() == step.tag)
        m_roles.openDocument.launcherOpenDocumentDeleted();
    if (auto folder = library::itemFolderPath(record.kUUID.value_or(std::string())))
        m_roles.library.launcherDeleteItemFolder(*folder);
    return true;
}

// The icons after the deleted one move one place left and take the indexes one less, the
// open document's with them.
void Launcher::closeDeletedGap(const DeleteStep& step)
{
    Animation::animate(0.5, [&] {
        for (auto& other : step.icons) {
            if (other->tag() <= step.tag || !other->superview())
                continue;
            if (step.isDocuments() && m_roles.openDocument.launcherOpenDocumentIndex() == other->tag())
                m_roles.openDocument.launcherSetOpenDocumentIndex(other->tag() - 1);
            Rect frame = other->frame();
            frame.origin.x -= frame.width();
            other->setFrame(frame);
            Rect home = other->home();
            home.origin.x -= home.width();
            other->setHome(home);
            retag(*other, other->tag() - 1);
        }
    });
}

// ---- Renaming ----

namespace {

// Calls `each(field, record)` for every name field of the row whose tag addresses a
// record of the list; fields past the end of the list are left alone.
template<typename Each>
void forEachNameField(const std::shared_ptr<ScrollView>& row, std::vector<LumoItem>& records, Each each)
{
    for (auto& icon : iconsOf(row)) {
        for (auto& child : icon->subviews()) {
            auto field = std::dynamic_pointer_cast<TextField>(child);
            if (!field)
                continue;
            const long tag = field->tag();
            if (tag < 0 || tag >= static_cast<long>(records.size()))
                continue;
            each(*field, records[static_cast<std::size_t>(tag)]);
        }
    }
}

}

bool Launcher::renameIconFromField(TextField& field)
{
    auto icon = field.superview();
    auto row = std::dynamic_pointer_cast<ScrollView>(icon ? icon->superview() : nullptr);
    const char* table = tableForRow(row);
    DbManager* store = libraryStore();
    if (!table || !store || !std::dynamic_pointer_cast<ThumbImageView>(icon))
        return false;
    m_records = store->getLumoRecords_filter(table, "");
    m_iconScrollView = row;

    store->beginTransaction();
    bool stored = true;
    std::vector<std::pair<std::shared_ptr<ThumbImageView>, std::string>> renamed;
    std::optional<std::string> openDocumentTitle;
    forEachNameField(row, m_records, [&](TextField& name, LumoItem& record) {
        if (!record.isEditable || record.title == std::optional<std::string>(name.text()))
            return;
        record.title = name.text();
        stored = store->updateLumoRecord_tableName(record, table) && stored;
        if (auto icon = std::dynamic_pointer_cast<ThumbImageView>(name.superview()))
            renamed.emplace_back(icon, name.text());
        if (m_roles.openDocument.launcherOpenDocumentIndex() == name.tag() && library::tableNamed(table) == LibraryTable::Scribels)
            openDocumentTitle = name.text();
    });
    if (stored) {
        store->commitTransaction();
        // Only a stored name is said by a screen reader and given to the open document.
        for (const auto& [icon, title] : renamed) {
            icon->nameForScreenReader(title);
            for (const auto& subview : icon->subviews()) {
                if (auto remove = std::dynamic_pointer_cast<Button>(subview))
                    setToolTip(*remove, deleteButtonName(title));
            }
        }
        if (openDocumentTitle)
            m_roles.openDocument.launcherSetOpenDocumentTitle(*openDocumentTitle);
    } else {
        store->rollbackTransaction();
        // The icons show the names the library kept, not the refused ones.
        m_records = store->getLumoRecords_filter(table, "");
        forEachNameField(row, m_records, [](TextField& name, LumoItem& record) {
            if (record.isEditable && record.title && *record.title != name.text())
                name.setText(*record.title);
        });
    }

    m_typingInField = false;
    m_roles.window.launcherSetScreenTouchesEnabled(true, true);
    field.resignFirstResponder();
    return true;
}

void Launcher::restoreIconNames(TextField& field)
{
    auto icon = field.superview();
    auto row = std::dynamic_pointer_cast<ScrollView>(icon ? icon->superview() : nullptr);
    const char* table = tableForRow(row);
    DbManager* store = libraryStore();
    if (!table || !store)
        return;
    m_records = store->getLumoRecords_filter(table, "");
    forEachNameField(row, m_records, [](TextField& name, LumoItem& record) {
        if (record.isEditable && record.title && *record.title != name.text())
            name.setText(*record.title);
    });
    afterDelay(0.1, "moveDownLauncherDimissKeyboard", &Launcher::moveDownLauncherDimissKeyboard);
}
