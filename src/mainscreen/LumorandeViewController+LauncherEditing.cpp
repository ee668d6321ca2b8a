// Launcher editing: icon edit mode, reordering a row by dragging an icon sideways (the row
// scrolls by itself near its edges), deleting documents, and renaming items in the name
// field under each icon.
//
// A record's order index is both its icon's place in the row and the key the store reads
// it by, so every change keeps a table's order indexes dense (0..n-1) and the icons' tags
// equal to them. The saved session has no icon: in the bookmarks row the places after it
// are one less than the indexes. Renumbering a table is written in one transaction: a failure leaves the
// old numbering whole rather than half of a new one.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>
#include <cmath>

using namespace platform;
using library::LibraryTable;

namespace {

// Interval of the autoscroll timer, so a held drag near a row edge moves the row by
// autoscrollDistance points about sixty times a second.
constexpr double kAutoscrollTick = 1.0 / 60.0;

// Edit mode and icon drags do nothing while segment 3 of the launcher control is selected; a
// missing control counts as not selected.
bool mostVisitedSelected(const LumorandeViewController::LauncherState& launcher)
{
    return launcher.launcherControl && launcher.launcherControl->selectedSegmentIndex() == 3;
}

// Matches the row by pointer identity against the four library rows; a null row or any other view
// gives null, which callers take as "not a library row" and skip.
const char* tableForRow(const LumorandeViewController::LauncherState& launcher, const std::shared_ptr<View>& row)
{
    if (!row)
        return nullptr;
    if (row == launcher.bookmarksScrollView)
        return library::tableName(LibraryTable::Bookmarks);
    if (row == launcher.scribelsScrollView)
        return library::tableName(LibraryTable::Scribels);
    if (row == launcher.RSSScrollView)
        return library::tableName(LibraryTable::RSS);
    if (row == launcher.readLaterScrollView)
        return library::tableName(LibraryTable::ReadLater);
    return nullptr;
}

// The confirmation names what goes.
std::string deleteButtonTitle(const LumorandeViewController::LauncherState& launcher, const std::shared_ptr<View>& row)
{
    const char* table = tableForRow(launcher, row);
    // Read-later is the only table left once the other three are ruled out, so it needs no test of
    // its own.
    if (!table || library::tableNamed(table) == LibraryTable::Scribels)
        return "Delete Document";
    if (library::tableNamed(table) == LibraryTable::Bookmarks)
        return "Delete Bookmark";
    if (library::tableNamed(table) == LibraryTable::RSS)
        return "Delete Feed";
    return "Delete Read Later Copy";
}

// Keeps only ThumbImageView children, in subview order, so other children of the row are ignored;
// a null row gives an empty list.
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

// The delete button and name field inside an icon carry the same tag as the icon, because deletion
// reads the button's tag and renaming reads the field's tag as the record's order index.
void retag(View& icon, long tag)
{
    for (auto& child : icon.subviews())
        child->setTag(tag);
    icon.setTag(tag);
}

// Width in points from either row edge inside which a held finger starts autoscrolling; it also
// sets the top speed in autoscrollDistanceForProximityToEdge.
double edgeZone()
{
    return LumorandeViewController::isPad() ? 65 : 85;
}

// A row scrolls by itself only when it has more icons than this.
std::size_t minimumIconsToScroll()
{
    return LumorandeViewController::isPad() ? 3 : 1;
}

// The icon's row: the ScrollView it sits in, when that is the row of its type.
std::shared_ptr<ScrollView> rowOfIcon(LumorandeViewController& controller, ThumbImageView& icon)
{
    return controller.rowForIconType(icon.type());
}

// Holds the controller weakly because the controller keeps this delegate in
// launcher.deleteSheetDelegate; a tap after the controller is gone does nothing.
class DeleteConfirmation : public ActionSheetDelegate {
public:
    explicit DeleteConfirmation(std::weak_ptr<LumorandeViewController> controller) : m_controller(std::move(controller)) { }
    void actionSheet_clickedButtonAtIndex(ActionSheet& sheet, int index) override
    {
        auto controller = m_controller.lock();
        if (!controller)
            return;
        // The curtain is hidden for every button, Cancel included; only the destructive button
        // deletes, using the button saved by didPressDeleteIconButton.
        controller->hideCortain();
        if (index == sheet.destructiveButtonIndex())
            controller->didPressDeleteIconButton2(controller->launcher.currentDeleteConfirmationButton);
    }

private:
    std::weak_ptr<LumorandeViewController> m_controller;
};

}

// ---- Edit mode ----

void LumorandeViewController::editLauncherIcons()
{
    // Refused while a deletion is still settling (closingIcon stays set until
    // canDeleteIconsAgain), so icons are not reshuffled under it.
    if (shell.closingIcon || mostVisitedSelected(launcher))
        return;
    shell.isEditingLauncher = !shell.isEditingLauncher;
    const bool on = shell.isEditingLauncher;
    if (launcher.editLauncherButton)
        launcher.editLauncherButton->setTitle(std::string(on ? "Done" : "Edit"), ControlStateNormal);
    // On the pad the URL search field gives up its place while editing.
    if (isPad() && launcher.launcherURLSearchInput)
        launcher.launcherURLSearchInput->setHidden(on);
    if (launcher.editingIconsDone)
        launcher.editingIconsDone->setHidden(!on);
    if (launcher.closeIcon)
        launcher.closeIcon->setHidden(on);

    // Every row of the library gets its delete buttons: bookmarks, feeds and read-later
    // copies are removed the way documents are.
    Animation::animate(0.3, [this, on] {
        // Pointers to the row members are iterated so the rows are read when the animation block
        // runs.
        for (auto* row :
            { &launcher.scribelsScrollView, &launcher.bookmarksScrollView, &launcher.RSSScrollView, &launcher.readLaterScrollView }) {
            const char* table = tableForRow(launcher, *row);
            for (auto& icon : iconsOf(*row)) {
                for (auto& child : icon->subviews()) {
                    auto button = std::dynamic_pointer_cast<Button>(child);
                    if (!button || !dbManager || !table)
                        continue;
                    // A button's tag is its record's order index; records the store reports as not
                    // editable keep their delete button as it was.
                    if (!dbManager->lumoRecordIsEditable_orderIndex(table, static_cast<int>(button->tag())))
                        continue;
                    button->setHidden(!on);
                    button->setAlpha(on ? 1 : 0);
                }
            }
        }
    });
}

// ---- Icon reports ----

void LumorandeViewController::thumbImageViewStartedTracking(ThumbImageView& icon)
{
    // Raised so the dragged icon draws above its neighbours.
    if (launcher.iconScrollView && icon.superview() == launcher.iconScrollView)
        launcher.iconScrollView->bringSubviewToFront(icon.sharedAs<View>());
}

void LumorandeViewController::thumbImageViewTapAndHold(ThumbImageView& icon)
{
    if (launcher.iconScrollView && icon.superview() == launcher.iconScrollView)
        launcher.iconScrollView->bringSubviewToFront(icon.sharedAs<View>());
    // Each tap-and-hold toggles edit mode, so a second hold leaves it.
    editLauncherIcons();
}

void LumorandeViewController::thumbImageViewMoved(ThumbImageView& icon)
{
    if (mostVisitedSelected(launcher))
        return;
    // The row is chosen by the icon's type; the row found becomes launcher.iconScrollView, the row
    // that autoscroll and re-indexing act on.
    auto row = rowOfIcon(*this, icon);
    if (!row)
        return;
    launcher.iconScrollView = row;
    auto self = icon.sharedAs<ThumbImageView>();
    if (icon.superview() == row)
        row->bringSubviewToFront(self);

    // Checked before the overlap test so that dragging the icon out of the row also stops any
    // running autoscroll.
    maybeAutoscrollForThumb(icon);

    if (!icon.frame().intersects(row->bounds()))
        return;

    // Icons whose home centres lie between the dragged icon's home and the finger slide one home
    // width toward the home. Example, width 250: home 250..500, finger at 800 gives low 500, high
    // 800; the icon at 500..750 (centre 625) moves to 250.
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
        // Tells thumbImageViewStoppedTracking that the order changed and must be written.
        launcher.dragged = true;
        moved += other->frame().width();
    }
    // The dragged icon's home moves past the icons that slid, 250 to 500 in the example, so on
    // release it drops into the gap they left.
    if (moved != 0) {
        Rect newHome = home;
        newHome.origin.x += goingRight ? moved : -moved;
        icon.setHome(newHome);
    }
}

void LumorandeViewController::thumbImageViewStoppedTracking(ThumbImageView& icon)
{
    // Releasing always ends autoscroll; the store is written only when some icon actually slid.
    launcher.autoscrollTimer.reset();
    if (auto row = rowOfIcon(*this, icon))
        launcher.iconScrollView = row;
    if (!launcher.dragged)
        return;
    // An icon type with no table leaves the store unchanged.
    if (const char* table = tableForRecordType(icon.type()))
        reIndexIconsRecords(table);
    launcher.dragged = false;
}

// ---- Automatic scrolling ----

void LumorandeViewController::maybeAutoscrollForThumb(ThumbImageView& icon)
{
    // Reset on every move, so autoscroll stops as soon as the finger leaves the edge zones or the
    // icon leaves the row; a negative distance scrolls left.
    launcher.autoscrollDistance = 0;
    auto row = rowOfIcon(*this, icon);
    if (row)
        launcher.iconScrollView = row;
    if (row && icon.frame().intersects(row->bounds()) && iconsOf(row).size() > minimumIconsToScroll()) {
        const Point finger = icon.convertPointToView(icon.touchLocation(), row.get());
        const double left = row->bounds().minX();
        const double right = row->bounds().maxX();
        // Example on the pad: zone 65, finger 15 points from the left edge gives ceil((65 - 15) /
        // 5) = 10, so the row moves 10 points left per tick.
        if (finger.x - left < edgeZone())
            launcher.autoscrollDistance = -autoscrollDistanceForProximityToEdge(static_cast<float>(finger.x - left));
        else if (right - finger.x < edgeZone())
            launcher.autoscrollDistance = autoscrollDistanceForProximityToEdge(static_cast<float>(right - finger.x));
    }
    if (launcher.autoscrollDistance == 0) {
        launcher.autoscrollTimer.reset();
        return;
    }
    // A running timer reads the distance on every tick, so changing the value is enough.
    if (launcher.autoscrollTimer && launcher.autoscrollTimer->isActive())
        return;
    // The closure holds the controller and icon weakly; once either is gone a tick does nothing.
    launcher.autoscrollTimer = std::make_shared<Timer>();
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    std::weak_ptr<ThumbImageView> weakIcon = icon.sharedAs<ThumbImageView>();
    launcher.autoscrollTimer->start(
        kAutoscrollTick, RunLoop::Repeats::Yes,
        [weak, weakIcon] {
            auto self = weak.lock();
            auto icon = weakIcon.lock();
            if (self && icon)
                self->autoscrollTimerFired(icon);
        },
        RunLoop::main());
}

// Speed rises as the finger nears the edge: 0 at the zone boundary, ceil(85 / 5) = 17 at the edge
// on a phone, 13 on the pad.
float LumorandeViewController::autoscrollDistanceForProximityToEdge(float distance)
{
    return std::ceil((static_cast<float>(edgeZone()) - distance) / 5.0f);
}

void LumorandeViewController::autoscrollTimerFired(const std::shared_ptr<ThumbImageView>& icon)
{
    // Clamped before use so the offset stays inside the content; the icon then moves by the same
    // amount, keeping it under the finger while the content scrolls.
    legalizeAutoscrollDistance();
    auto row = launcher.iconScrollView;
    if (!row || !icon)
        return;
    Point offset = row->contentOffset();
    offset.x += launcher.autoscrollDistance;
    row->setContentOffset(offset);
    icon->moveByOffset(Point { launcher.autoscrollDistance, 0 });
}

// The distance is clamped so the offset neither drops below 0 nor lets the right edge pass the
// content. Example: content 1000, frame 300, offset 690 gives most 10, so a distance of 17 becomes
// 10.
void LumorandeViewController::legalizeAutoscrollDistance()
{
    auto row = launcher.iconScrollView;
    if (!row)
        return;
    const float offset = static_cast<float>(row->contentOffset().x);
    const float least = -offset;
    const float most = static_cast<float>(row->contentSize().width - (row->frame().width() + offset));
    launcher.autoscrollDistance = std::max(least, std::min(launcher.autoscrollDistance, most));
}

// ---- Re-indexing ----

void LumorandeViewController::reIndexIconsRecords(const std::string& table)
{
    if (!dbManager)
        return;
    // The records are re-read only for a known table; otherwise the list already held is used.
    if (library::tableNamed(table))
        launcher.lumoRecords = dbManager->getLumoRecords_filter(table, "");
    const auto icons = iconsOf(launcher.iconScrollView);
    const long count = static_cast<long>(launcher.lumoRecords.size());

    // The icons share out the order indexes they hold among themselves, the k-th place
    // taking the k-th smallest: a record with no icon (the saved session) keeps its index,
    // and with every record shown the k-th place is index k.
    std::vector<long> held;
    held.reserve(icons.size());
    for (auto& icon : icons)
        held.push_back(icon->tag());
    std::sort(held.begin(), held.end());
    // Places beyond the smaller of the record count and the icon count have no index to take.
    const long places = std::min(count, static_cast<long>(held.size()));

    struct Move {
        std::shared_ptr<ThumbImageView> icon;
        long index;
    };
    std::vector<Move> moves;
    for (auto& icon : icons) {
        const double width = icon->frame().width();
        // Icons are laid out one width apart from x 0, so x 500 with width 250 is place 2; a place
        // past the end is clamped to the last and logged.
        long place = width > 0 ? static_cast<long>(icon->frame().origin.x / width) : 0;
        if (place >= places) {
            place = places - 1;
            platform::log("ERROR indexs");
        }
        // Example in the bookmarks row with the session at index 1: tags 0, 2, 3 are held;
        // swapping the icons at places 1 and 2 gives the icon tagged 3 index 2 and the one tagged
        // 2 index 3.
        moves.push_back({ icon, place >= 0 ? held[static_cast<std::size_t>(place)] : -1 });
    }

    dbManager->beginTransaction();
    bool stored = true;
    for (auto& move : moves) {
        const long oldIndex = move.icon->tag();
        // The icon's current tag is its record's position in lumoRecords; tags outside the list
        // and icons with no place are skipped.
        if (oldIndex < 0 || oldIndex >= count || move.index < 0)
            continue;
        LumoItem record = launcher.lumoRecords[static_cast<std::size_t>(oldIndex)];
        record.orderIndex = static_cast<std::int32_t>(move.index);
        // The update sits left of the && so every record is still written after a failure; the
        // rollback then discards them all.
        stored = dbManager->updateLumoRecord_tableName(record, table) && stored;
    }
    // On failure the icons keep their old tags, matching the rolled-back numbering.
    if (!stored) {
        dbManager->rollbackTransaction();
        platform::log("Unable to store the new order of " + table);
        return;
    }
    dbManager->commitTransaction();

    // The open document's tag is compared with the icon's old tag before retag; the flag keeps a
    // later icon whose old tag equals the editor's new one from moving it again.
    bool editorRetagged = false;
    for (auto& move : moves) {
        if (move.index < 0)
            continue;
        if (library::tableNamed(table) == LibraryTable::Scribels && !editorRetagged && editor.scribelsView
            && move.icon->tag() == editor.scribelsView->tag()) {
            editor.scribelsView->setTag(move.index);
            editorRetagged = true;
        }
        retag(*move.icon, move.index);
    }
}

// Renumbers a table to each record's position in the list as read, writing only records whose
// index differs; tables with fewer than 3 records are left as they are.
void LumorandeViewController::reIndexIconsCheck(const std::string& table)
{
    if (!dbManager)
        return;
    launcher.lumoRecords = dbManager->getLumoRecords_filter(table, "");
    if (launcher.lumoRecords.size() < 3)
        return;
    dbManager->beginTransaction();
    bool stored = true;
    for (std::size_t position = 0; position < launcher.lumoRecords.size(); ++position) {
        LumoItem& record = launcher.lumoRecords[position];
        if (record.orderIndex == static_cast<std::int32_t>(position))
            continue;
        record.orderIndex = static_cast<std::int32_t>(position);
        stored = dbManager->updateLumoRecord_tableName(record, table) && stored;
    }
    if (stored)
        dbManager->commitTransaction();
    else
        dbManager->rollbackTransaction();
}

// ---- Deleting ----

void LumorandeViewController::didPressDeleteIconButton(const std::shared_ptr<Button>& button)
{
    // The button is kept for the sheet's delegate, which calls didPressDeleteIconButton2 with it
    // on confirmation.
    if (shell.closingIcon || !button)
        return;
    launcher.currentDeleteConfirmationButton = button;
    showCortain();
    if (!launcher.deleteSheetDelegate)
        launcher.deleteSheetDelegate = std::make_shared<DeleteConfirmation>(sharedAs<LumorandeViewController>());
    auto sheet = ActionSheet::create("", launcher.deleteSheetDelegate);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("CANCEL"));
    auto icon = button->superview();
    // The button sits in the icon and the icon in its row, so the row names the table; with no
    // icon the generic wording is used.
    sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(deleteButtonTitle(launcher, icon ? icon->superview() : nullptr)));
    sheet->showFromRect(button->frame(), icon ? icon : std::static_pointer_cast<View>(button), false);
    launcher.deleteSheet = sheet;
}

void LumorandeViewController::didPressDeleteIconButton2(const std::shared_ptr<Button>& button)
{
    if (shell.closingIcon || !button || !dbManager)
        return;
    // Blocks edit-mode toggles and further deletions until canDeleteIconsAgain runs 0.6 s later,
    // after the 0.5 s slide.
    shell.closingIcon = true;

    // The button's tag is its record's order index, the key the record is read by.
    const long tag = button->tag();
    auto icon = button->superview();
    auto row = std::dynamic_pointer_cast<ScrollView>(icon ? icon->superview() : nullptr);
    const char* table = tableForRow(launcher, row);
    launcher.iconScrollView = row;
    const auto icons = iconsOf(row);

    bool deleted = false;
    if (table) {
        for (auto& candidate : icons) {
            if (candidate->isHidden() || candidate->tag() != tag)
                continue;
            // An empty kType is taken as no record at that index, and nothing is deleted.
            LumoItem record = dbManager->getLumoRecordAt_tableName(static_cast<int>(tag), table);
            if (!record.kType)
                break;
            // The delete and the renumbering of the rows after it are one transaction.
            if (!dbManager->deleteLumoRecordClosingGap_tableName(record, table))
                break;
            candidate->removeFromSuperview();
            deleted = true;
            const bool openDocument
                = library::tableNamed(table) == LibraryTable::Scribels && editor.scribelsView && editor.scribelsView->tag() == tag;
            if (openDocument) {
                if (editor.scribelContentTextView)
                    editor.scribelContentTextView->setText("");
                if (editor.scribelTitle)
                    editor.scribelTitle->setText("New Document Title");
                editor.scribelsView->setTag(kNoOpenDocumentTag);
            }
            // The record's item folder on disk goes with it; the file is removed only when a
            // folder path comes back.
            if (auto folder = library::itemFolderPath(record.kUUID.value_or(std::string())); folder && fileHelper)
                fileHelper->deleteFile(*folder);
            break;
        }
        // Re-read even when nothing was deleted, so the list matches the store.
        launcher.lumoRecords = dbManager->getLumoRecords_filter(table, "");
    }

    if (deleted) {
        // Icons right of the removed one slide left one width and drop their tag by one, matching
        // the gap the store closed. Example: deleting tag 2 of 0..4 makes tags 3 and 4 become 2
        // and 3; the removed icon has no superview and is skipped.
        Animation::animate(0.5, [&] {
            for (auto& other : icons) {
                if (other->tag() <= tag || !other->superview())
                    continue;
                if (library::tableNamed(table) == LibraryTable::Scribels && editor.scribelsView
                    && editor.scribelsView->tag() == other->tag())
                    editor.scribelsView->setTag(editor.scribelsView->tag() - 1);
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

    // Each remaining icon takes 250 points of content width, so 4 icons give 1000.
    if (row)
        row->setContentSize(Size { 250.0 * static_cast<double>(iconsOf(row).size()), row->frame().height() });

    // With no documents left, the editor is cleared, a new document is created and the launcher is
    // hidden.
    if (table && library::tableNamed(table) == LibraryTable::Scribels && launcher.lumoRecords.empty()) {
        if (editor.scribelContentTextView)
            editor.scribelContentTextView->setText("");
        if (editor.scribelTitle)
            editor.scribelTitle->setText("New Document Title");
        if (editor.scribelCharsWordsCounter)
            editor.scribelCharsWordsCounter->setText(counterText(""));
        createNewScribel();
        hideLauncher(true);
    }

    afterDelay(*this, 0.6, "canDeleteIconsAgain", [](LumorandeViewController& self) { self.canDeleteIconsAgain(); });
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

bool LumorandeViewController::renameIconFromField(TextField& field)
{
    // The field sits in an icon inside a row; anything else returns false without touching the
    // store or the keyboard.
    auto icon = field.superview();
    auto row = std::dynamic_pointer_cast<ScrollView>(icon ? icon->superview() : nullptr);
    const char* table = tableForRow(launcher, row);
    if (!table || !dbManager || !std::dynamic_pointer_cast<ThumbImageView>(icon))
        return false;
    launcher.lumoRecords = dbManager->getLumoRecords_filter(table, "");
    launcher.iconScrollView = row;

    dbManager->beginTransaction();
    bool stored = true;
    // Every name field of the row is compared, not only this one, so each changed editable name is
    // saved; unchanged or non-editable records are not written.
    forEachNameField(row, launcher.lumoRecords, [&](TextField& name, LumoItem& record) {
        if (!record.isEditable || record.title == std::optional<std::string>(name.text()))
            return;
        record.title = name.text();
        // The update sits left of the && so a failure does not stop the remaining writes; the
        // rollback discards them all.
        stored = dbManager->updateLumoRecord_tableName(record, table) && stored;
        if (editor.scribelsView && editor.scribelsView->tag() == name.tag() && library::tableNamed(table) == LibraryTable::Scribels
            && editor.scribelTitle)
            editor.scribelTitle->setText(name.text());
    });
    if (stored)
        dbManager->commitTransaction();
    else
        dbManager->rollbackTransaction();

    // Touches and the tool bar come back whether the names were stored or rolled back.
    launcher.editing = false;
    if (views.browsersRootView)
        views.browsersRootView->setUserInteractionEnabled(true);
    if (views.mainToolBar)
        views.mainToolBar->setUserInteractionEnabled(true);
    field.resignFirstResponder();
    return true;
}

void LumorandeViewController::restoreIconNames(TextField& field)
{
    auto icon = field.superview();
    auto row = std::dynamic_pointer_cast<ScrollView>(icon ? icon->superview() : nullptr);
    const char* table = tableForRow(launcher, row);
    if (!table || !dbManager)
        return;
    launcher.lumoRecords = dbManager->getLumoRecords_filter(table, "");
    // Puts the stored title back into each editable field whose text differs; records with no
    // title keep what the field shows.
    forEachNameField(row, launcher.lumoRecords, [](TextField& name, LumoItem& record) {
        if (record.isEditable && record.title && *record.title != name.text())
            name.setText(*record.title);
    });
    // The launcher moves down and the keyboard goes 0.1 s later.
    afterDelay(*this, 0.1, "moveDownLauncherDimissKeyboard", [](LumorandeViewController& self) { self.moveDownLauncherDimissKeyboard(); });
}
