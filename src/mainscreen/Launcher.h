#pragma once

// The launcher: the panel of library rows (bookmarks, read-later copies, feeds, most
// visited, documents and search results) that slides over the panes, with its segmented
// control, edit mode, icon reordering, deletion, renaming and search as you type. It owns
// the panel's views and state; what it needs of the rest of the screen comes through the
// roles of LauncherRoles.h. Main thread only.
//
// An icon's tag is its record's order index, and the records of a table are addressed by
// it. The saved session is a bookmark record with no icon, so an icon's place in its row
// and its order index may differ by one.

#include "library/LumoItem.h"
#include "mainscreen/LauncherRoles.h"
#include "mainscreen/LauncherThumbnails.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommandSheet;
class DbManager;
class ThumbImageView;
struct ThumbImageViewDelegate;

namespace platform {
class ActionRegistry;
class Button;
class DateFormatter;
class Image;
class ImageView;
class Label;
class ScrollView;
class ScrollViewDelegate;
class SegmentedControl;
class Timer;
class Toolbar;
class View;
}

// The launcher is the delegate of its own text fields: the search field and the icons' name
// fields (+LauncherFields.cpp).
class Launcher final : public platform::TextFieldDelegate {
public:
    // The panel's views, filled from the interface's outlets; controls the interface may
    // leave out are checked at every use.
    struct Views {
        std::shared_ptr<platform::View> launcherView;
        std::shared_ptr<platform::Toolbar> launcherToolbar;
        std::shared_ptr<platform::SegmentedControl> launcherControl;
        std::shared_ptr<platform::ImageView> launcherBackground;
        std::shared_ptr<platform::TextField> launcherURLSearchInput;
        std::shared_ptr<platform::Label> noResultsLabel;
        // The help under the rows and the documents' label: they give way to a search.
        std::shared_ptr<platform::Label> editIconsLauncherHelp;
        std::shared_ptr<platform::Label> savedDocumentsLabel;
        std::shared_ptr<platform::ScrollView> scribelsScrollView;
        std::shared_ptr<platform::ScrollView> bookmarksScrollView;
        std::shared_ptr<platform::ScrollView> RSSScrollView;
        std::shared_ptr<platform::ScrollView> readLaterScrollView;
        std::shared_ptr<platform::ScrollView> topScrollView;
        std::shared_ptr<platform::ScrollView> searchScrollView;
        std::shared_ptr<platform::ScrollView> historyScrollView;
        std::shared_ptr<platform::Button> editLauncherButton;
        std::shared_ptr<platform::Button> editingIconsDone;
        std::shared_ptr<platform::Button> closeIcon;
        std::shared_ptr<platform::Button> resizeLauncherButton;
    };

    explicit Launcher(const LauncherRoles& roles);
    ~Launcher() override;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    Views& outletsForBinding() { return m_views; }
    const Views& views() const { return m_views; }
    // The panel's actions the interface's controls name.
    void registerActions(platform::ActionRegistry& registry);

    // ---- What a person sees ----
    bool isLauncherVisible() const { return m_visible; }
    // Edit mode: the icons show their delete buttons.
    bool isEditingLauncher() const { return m_editingIcons; }
    // A deletion is under way; icons take no taps until it settles.
    bool closingIcon() const { return m_deletingIcon; }
    bool isLauncherMaximized() const { return m_maximized; }
    void setLauncherMaximized(bool maximized) { m_maximized = maximized; }
    bool isLauncherSearching() const { return m_searching; }
    void setLauncherSearching(bool searching) { m_searching = searching; }
    // A text field of the screen is being typed into (the keyboard is up).
    bool isTypingInField() const { return m_typingInField; }
    void setTypingInField(bool typing) { m_typingInField = typing; }
    // An icon changed places during the current drag.
    bool isDraggingIcon() const { return m_dragged; }
    // The row the current icon operation works on and its table's records, and the
    // automatic scrolling of a dragged icon near the row's edge.
    const std::shared_ptr<platform::ScrollView>& iconScrollView() const { return m_iconScrollView; }
    const std::vector<LumoItem>& lumoRecords() const { return m_records; }
    float autoscrollDistance() const { return m_autoscrollDistance; }
    const std::shared_ptr<platform::Timer>& autoscrollTimer() const { return m_autoscrollTimer; }
    // The library folder whose records the rows show; 0 is the top, the only one the
    // panel opens.
    int parentFolderId() const { return m_parentFolderId; }
    void setParentFolderId(int folder) { m_parentFolderId = folder; }

    // ---- Rows and segments ----
    // The segmented control's titles, in segment order: bookmarks, read later, feeds, most
    // visited.
    static std::vector<std::string> segmentTitles();
    static std::shared_ptr<platform::Image> takeImageBackup(const std::string& relativePath);
    // A record's icon picture, or a placeholder card when its thumbnail is missing.
    static std::shared_ptr<platform::Image> iconPicture(const LumoItem& record);
    // The name field under an icon, showing the start of the title.
    // The name a screen reader says for an icon's delete button.
    static std::string deleteButtonName(const std::string& title);
    static std::shared_ptr<platform::TextField> makeIconNameField(const std::shared_ptr<platform::TextFieldDelegate>& delegate,
        const std::string& title, bool darkText, long tag, const char* fontName);
    // The row of an icon type ("bookmark", "scribel", "RSS", "readLater"); null otherwise.
    std::shared_ptr<platform::ScrollView> rowForIconType(const std::string& type) const;
    // The row of a library table ("bookmarks_table", ...); null for any other name.
    std::shared_ptr<platform::ScrollView> rowForTable(const std::string& table) const;
    // Rebuilds the row of a table from its records; the row builds icon views only for
    // the places it shows (and a screenful either side), and more as it scrolls.
    void addIconsToScrollView(const std::string& table);
    // The icon of a table's record, built even where its row does not show it.
    std::shared_ptr<ThumbImageView> iconForOrderIndex(const std::string& table, long orderIndex);
    void updateScribelsScrollView();
    void launcherControlAction();
    void showBookmarksIcons();
    void showReadLaterIcons();
    void showRSSIcons();
    void showTopVisitsIcons();
    void showScribelsIcons();
    void showSearchResultsIcons();
    // The saved session's record at `deletedIndex` left the bookmarks table: its icon goes
    // and the icons after it take the indexes one less.
    void removeSessionIcon(int deletedIndex);

    // ---- Show, hide and layout ----
    void toggleLauncher();
    void showLauncher();
    void hideLauncher(bool animated);
    void showSavedDocuments();
    void moveUpLauncherWithKeyboard();
    void moveUpLauncherSearchResults();
    void moveDownLauncherDimissKeyboard();
    // On the tablet the panel comes up for a moment to show where a new icon went.
    void showBrieflyOnTablet();

    // ---- Reordering, deleting and renaming ----
    void editLauncherIcons();
    void thumbImageViewStartedTracking(ThumbImageView& icon);
    void thumbImageViewTapAndHold(ThumbImageView& icon);
    void thumbImageViewMoved(ThumbImageView& icon);
    void thumbImageViewStoppedTracking(ThumbImageView& icon);
    void thumbImageViewWasTapped(ThumbImageView& icon);
    void maybeAutoscrollForThumb(ThumbImageView& icon);
    static float autoscrollDistanceForProximityToEdge(float distance);
    void autoscrollTimerFired(const std::shared_ptr<ThumbImageView>& icon);
    void legalizeAutoscrollDistance();
    // A step of the automatic scrolling kept inside the row's content.
    static float legalizeAutoscrollDistance(float distance, const platform::ScrollView& row);
    void reIndexIconsRecords(const std::string& table);
    void reIndexIconsCheck(const std::string& table);
    void didPressDeleteIconButton(const std::shared_ptr<platform::Button>& button);
    void didPressDeleteIconButton2(const std::shared_ptr<platform::Button>& button);
    // The delete button whose confirmation is up.
    std::shared_ptr<platform::Button> currentDeleteConfirmationButton() const { return m_pendingDeleteButton; }
    void canDeleteIconsAgain() { m_deletingIcon = false; }
    // The Return key in an icon's name field; false when the field is no icon's.
    bool renameIconFromField(platform::TextField& field);
    void restoreIconNames(platform::TextField& field);

    // ---- Search as you type ----
    // The panel moves up over a results row that replaces the library rows.
    void beginSearch();
    // Whether the search begins as soon as its field has the typing (where an on-screen
    // keyboard comes up for it) rather than with the first character typed: with a real
    // keyboard, focus passing through the field leaves the rows as they are.
    static bool searchBeginsOnFocus();
    // Rebuilds the results row for what the search field will hold; false when the field
    // is not the launcher's search field.
    bool searchFieldChanging(platform::TextField& field, platform::TextRange range, const std::string& replacement);

    // ---- Its text fields ----
    // Makes the launcher the delegate of its search field; construction runs it once the
    // interface has filled the outlets. The icons' name fields get it as they are built.
    void connectSearchField();
    // The launcher as its fields' delegate, for as long as it lives.
    std::shared_ptr<platform::TextFieldDelegate> fieldDelegate();
    // Typing in the panel ended: the selected segment's row and the panel's controls come
    // back, and the screen behind takes touches again.
    void restoreAfterTyping();
    void showRowLabels(bool shown);
    std::optional<bool> textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(
        platform::TextField& field, platform::TextRange range, const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(platform::TextField& field) override;
    std::optional<bool> textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    std::optional<bool> textFieldShouldClear(platform::TextField& field) override;

private:
    struct DeleteStep;
    struct RowIcons;

    // Builds the icons of the places the row shows now and drops those far out of sight.
    void fillRow(platform::ScrollView& row);
    // Makes sure the row's records for the places [first, end) are read.
    void readRowPlaces(RowIcons& icons, long first, long end);
    std::shared_ptr<ThumbImageView> addRowIcon(platform::ScrollView& row, const RowIcons& icons, long place);
    // The row's records changed (renumbered, one deleted) while its icons stay.
    void setRowRecords(const std::shared_ptr<platform::ScrollView>& row, std::vector<LumoItem> records);
    // The grey card an icon shows until its picture is decoded, or when it has none.
    static std::shared_ptr<platform::Image> placeholderPicture();
    // The full path of a record's picture file; nothing for an identifier of no item folder.
    static std::optional<std::string> picturePath(const std::string& identifier);
    // Shows the picture of the file at `path` in the icon once it is decoded (on a worker,
    // once: the pictures are kept); the icon's frame follows the picture.
    void showPictureWhenDecoded(const std::string& path, const std::string& title, const std::shared_ptr<ThumbImageView>& icon,
        const std::shared_ptr<platform::ImageView>& image);
    std::shared_ptr<ThumbImageView> makeRowIcon(
        const LumoItem& record, const std::string& table, double x, const platform::DateFormatter& dates);

    DbManager* libraryStore() const;
    bool isSearchField(const platform::TextField& field) const { return &field == m_views.launcherURLSearchInput.get(); }
    // Whether the field is an icon's name in one of the rows.
    bool isIconName(const platform::TextField& field) const;
    std::shared_ptr<ThumbImageViewDelegate> iconDelegate();
    void showIfHidden();
    void hideIfShown();
    void showOnly(const std::shared_ptr<platform::ScrollView>& shown);
    void selectSegment(int segment);
    void enableEditButton(bool enabled);
    void showSelectedSegmentRow();
    // Where the panel comes up for a place it is given (`y`): there, or in a desktop
    // window just above the focused pane's bar when it would come up over that bar.
    double clearOfFocusedPaneBar(double y);
    bool mostVisitedSelected() const;
    const char* tableForRow(const std::shared_ptr<platform::View>& row) const;
    const char* deleteButtonTitle(const std::shared_ptr<platform::View>& row) const;
    bool deleteIconRecord(DeleteStep& step);
    void closeDeletedGap(const DeleteStep& step);
    void afterDelay(double delay, const std::string& selector, void (Launcher::*step)());

    LauncherRoles m_roles;
    // Keys the launcher's delayed calls and control targets; they end with it.
    std::shared_ptr<char> m_lifetime;
    Views m_views;

    bool m_visible { false };
    bool m_editingIcons { false };
    bool m_deletingIcon { false };
    bool m_maximized { false };
    bool m_searching { false };
    bool m_typingInField { false };
    // Return was pressed in a field; the editing that ends next ended by it.
    bool m_returnKeyPressed { false };
    int m_parentFolderId { 0 };

    // The row the current icon operation works on, and the records of its table.
    std::shared_ptr<platform::ScrollView> m_iconScrollView;
    std::vector<LumoItem> m_records;
    std::shared_ptr<ThumbImageViewDelegate> m_iconDelegate;
    std::map<const platform::ScrollView*, RowIcons> m_rowIcons;
    LauncherThumbnails m_thumbnails;
    std::shared_ptr<platform::ScrollViewDelegate> m_rowScrolling;
    bool m_dragged { false };
    float m_autoscrollDistance { 0 };
    std::shared_ptr<platform::Timer> m_autoscrollTimer;
    std::shared_ptr<platform::Button> m_pendingDeleteButton;
    std::shared_ptr<CommandSheet> m_deleteSheet;
};
