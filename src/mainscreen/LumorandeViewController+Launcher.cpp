// The launcher: rows of library icons, one per table, a segmented control that picks the
// row shown, and the panel's show, hide and keyboard positions. Opening an item from its
// icon is in +LauncherOpening.cpp.
//
// An icon's tag is its record's order index, and the records of a table are addressed by
// it. A record whose thumbnail is missing keeps its row (the store's rule: nothing is
// deleted on a missing picture); its icon shows a placeholder picture instead.
//
// The saved session is a bookmark record with no icon, so an icon's place in its row and
// its order index may differ by one; editing the row maps places to indexes
// (+LauncherEditing.cpp).

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LauncherDocumentIcon.h"
#include "mainscreen/LauncherIconName.h"
#include "mainscreen/LumorandeViewController.h"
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
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

using namespace platform;
using library::LibraryTable;

namespace {

constexpr double kRowHeight = 230;
constexpr double kIconExtraWidth = 15;
constexpr double kIconExtraHeight = 55;
constexpr std::size_t kNameCut = 40;
constexpr std::size_t kPreviewCut = 275;
constexpr double kHiddenY = 1030;

void hide(const std::shared_ptr<View>& view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

void setY(const std::shared_ptr<View>& panel, double y)
{
    if (!panel)
        return;
    Rect frame = panel->frame();
    frame.origin.y = y;
    panel->setFrame(frame);
}

std::string cut(const std::string& text, std::size_t units)
{
    return text::utf16Length(text) > units ? text::prefix(text, units) : text;
}

// The picture an icon shows when its record's thumbnail is missing: a plain grey card of
// the library's thumbnail size.
std::shared_ptr<Image> placeholderThumbnail()
{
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

std::shared_ptr<TextField> makeNameField(
    const std::shared_ptr<TextFieldDelegate>& delegate, const std::string& title, bool darkText, long tag, const char* fontName)
{
    auto field = std::make_shared<TextField>(Rect(42, 213, 190, 25));
    field->setDelegate(delegate);
    field->setPlaceholder("<Enter Name>");
    field->setTextAlignment(TextAlignment::Center);
    field->setFont(Font(fontName, 14));
    setLauncherIconNameColours(*field, darkText);
    field->setReturnKeyType(ReturnKeyType::Done);
    field->setEnablesReturnKeyAutomatically(true);
    field->setAutocorrectionType(AutocorrectionType::No);
    field->setText(cut(title, kNameCut));
    field->setTag(tag);
    return field;
}

}

// ---- Rows ----

std::shared_ptr<ScrollView> LumorandeViewController::rowForIconType(const std::string& type) const
{
    if (type == kTypeBookmark)
        return launcher.bookmarksScrollView;
    if (type == kTypeScribel)
        return launcher.scribelsScrollView;
    if (type == kTypeRSS)
        return launcher.RSSScrollView;
    if (type == kTypeReadLater)
        return launcher.readLaterScrollView;
    return nullptr;
}

std::shared_ptr<Image> LumorandeViewController::takeImageBackup(const std::string& relativePath)
{
    auto image = Image::load(path::appendingPathComponent(Folders::documents(), relativePath));
    if (!image.ok())
        return nullptr;
    return image.value();
}

void LumorandeViewController::addIconsToScrollView(const std::string& table)
{
    const std::optional<LibraryTable> libraryTable = library::tableNamed(table);
    std::shared_ptr<ScrollView> row;
    if (libraryTable == LibraryTable::Bookmarks)
        row = launcher.bookmarksScrollView;
    else if (libraryTable == LibraryTable::Scribels)
        row = launcher.scribelsScrollView;
    else if (libraryTable == LibraryTable::RSS)
        row = launcher.RSSScrollView;
    else if (libraryTable == LibraryTable::ReadLater)
        row = launcher.readLaterScrollView;
    else if (table == "topvisits_table")
        row = launcher.topScrollView;
    else if (table == "search_table")
        row = launcher.searchScrollView;
    if (!row || !dbManager)
        return;

    const double width = view() ? view()->bounds().width() : 0;
    row->setFrame(Rect(7, 56, width - 30, kRowHeight));
    row->setCanCancelContentTouches(false);
    row->setClipsToBounds(false);

    std::vector<LumoItem> records = table == "topvisits_table" ? dbManager->getTopVisits() : dbManager->getLumoRecords_filter(table, "");
    if (records.empty())
        return;
    for (auto& icon : std::vector<std::shared_ptr<View>>(row->subviews()))
        icon->removeFromSuperview();

    if (!launcher.thumbDelegate) {
        // The icons hold their delegate weakly; the controller keeps it, and it reaches the
        // controller only while the controller lives.
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        auto delegate = std::make_shared<ThumbImageViewDelegate>();
        auto forward = [weak](void (LumorandeViewController::*report)(ThumbImageView&)) {
            return [weak, report](ThumbImageView& icon) {
                if (auto self = weak.lock())
                    (self.get()->*report)(icon);
            };
        };
        delegate->thumbImageViewStartedTracking = forward(&LumorandeViewController::thumbImageViewStartedTracking);
        delegate->thumbImageViewMoved = forward(&LumorandeViewController::thumbImageViewMoved);
        delegate->thumbImageViewStoppedTracking = forward(&LumorandeViewController::thumbImageViewStoppedTracking);
        delegate->thumbImageViewWasTapped = forward(&LumorandeViewController::thumbImageViewWasTapped);
        delegate->thumbImageViewTapAndHold = forward(&LumorandeViewController::thumbImageViewTapAndHold);
        launcher.thumbDelegate = delegate;
    }

    double x = 0;
    const DateFormatter dates = documentDateFormatter();
    for (const LumoItem& record : records) {
        if (isSessionRecord(record))
            continue;
        const std::string identifier = record.kUUID.value_or(std::string());
        std::shared_ptr<Image> picture;
        if (auto thumbnail = library::thumbnailPath(identifier))
            picture = takeImageBackup(*thumbnail);
        if (!picture) {
            platform::log(format("Missing icon picture for %@: showing a placeholder", record.title.value_or(std::string())));
            picture = placeholderThumbnail();
            if (!picture)
                continue;
        }
        const Size size = picture->size();
        const Rect frame(x, 0, size.width + kIconExtraWidth, size.height + kIconExtraHeight);
        auto icon = std::make_shared<ThumbImageView>(frame);
        icon->setUserInteractionEnabled(true);
        icon->setHome(frame);

        auto image = std::make_shared<ImageView>(Rect(15, 15, size.width, size.height));
        image->setImage(picture);
        icon->addSubview(image);

        auto deleteButton = Button::create(ButtonType::Custom, Rect(0, 0, 40, 40));
        deleteButton->setImage(Image::named("iconClose.png"), ControlStateNormal);
        deleteButton->setHidden(true);
        deleteButton->setAlpha(0);
        deleteButton->setTag(record.orderIndex);
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        deleteButton->addTarget(
            weak, "didPressDeleteIconButton",
            [weak](Control& sender) {
                if (auto self = weak.lock())
                    self->didPressDeleteIconButton(sender.sharedAs<Button>());
            },
            ControlEventTouchDown);
        icon->addSubview(deleteButton);

        const bool isDocument = libraryTable == LibraryTable::Scribels;
        icon->addSubview(makeNameField(sharedAs<LumorandeViewController>(), record.title.value_or(std::string()),
            record.kType == std::optional<std::string>(kTypeScribel), record.orderIndex, "Verdana-Bold"));

        if (isDocument)
            addDocumentDetails(*icon, record, 60, kPreviewCut, dates);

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
        icon->setDelegate(launcher.thumbDelegate);
        row->addSubview(icon);
        x += frame.width();
    }
    row->setContentSize(Size { x, kRowHeight });
}

void LumorandeViewController::updateScribelsScrollView()
{
    if (shell.isAppFinishing || !launcher.scribelsScrollView)
        return;
    for (auto& icon : std::vector<std::shared_ptr<View>>(launcher.scribelsScrollView->subviews()))
        icon->removeFromSuperview();
    addIconsToScrollView(library::tableName(LibraryTable::Scribels));
}

// ---- Segments ----

std::vector<std::string> LumorandeViewController::launcherSegmentTitles()
{
    return { "Bookmarks", "Read Later", "Feeds", "Most Visited" };
}

void LumorandeViewController::launcherControlAction()
{
    switch (launcher.launcherControl ? launcher.launcherControl->selectedSegmentIndex() : -1) {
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

namespace {

void showOnly(LumorandeViewController::LauncherState& launcher, const std::shared_ptr<ScrollView>& shown)
{
    for (auto* row : { &launcher.bookmarksScrollView, &launcher.scribelsScrollView, &launcher.RSSScrollView, &launcher.readLaterScrollView,
             &launcher.topScrollView, &launcher.searchScrollView })
        hide(*row, *row != shown);
}

void selectSegment(LumorandeViewController::LauncherState& launcher, int segment)
{
    if (launcher.launcherControl)
        launcher.launcherControl->setSelectedSegmentIndex(segment);
}

void enableEditButton(LumorandeViewController::LauncherState& launcher, bool enabled)
{
    if (launcher.editLauncherButton)
        launcher.editLauncherButton->setEnabled(enabled);
}

}

void LumorandeViewController::showBookmarksIcons()
{
    if (shell.isEditingLauncher)
        editLauncherIcons();
    showOnly(launcher, launcher.bookmarksScrollView);
    enableEditButton(launcher, true);
    selectSegment(launcher, 0);
}

void LumorandeViewController::showReadLaterIcons()
{
    if (shell.isEditingLauncher)
        editLauncherIcons();
    showOnly(launcher, launcher.readLaterScrollView);
    enableEditButton(launcher, true);
    selectSegment(launcher, 1);
}

void LumorandeViewController::showRSSIcons()
{
    if (shell.isEditingLauncher)
        editLauncherIcons();
    showOnly(launcher, launcher.RSSScrollView);
    enableEditButton(launcher, true);
    selectSegment(launcher, 2);
}

void LumorandeViewController::showTopVisitsIcons()
{
    showOnly(launcher, launcher.topScrollView);
    hide(launcher.editingIconsDone, true);
    selectSegment(launcher, 3);
    addIconsToScrollView("topvisits_table");
}

void LumorandeViewController::showScribelsIcons()
{
    if (shell.isEditingLauncher)
        editLauncherIcons();
    showOnly(launcher, nullptr);
    enableEditButton(launcher, true);
}

void LumorandeViewController::showSearchResultsIcons()
{
    if (shell.isEditingLauncher)
        return;
    showOnly(launcher, launcher.searchScrollView);
    enableEditButton(launcher, false);
    if (isPad())
        hide(launcher.launcherURLSearchInput, false);
}

// ---- Preview icon ----

void LumorandeViewController::showIcon_table(int orderIndex, const std::string& table)
{
    RunLoop::main()->cancelPrevious(this, "removeIcon", Value());
    if (!dbManager || !view())
        return;
    LumoItem record = dbManager->getLumoRecordAt_tableName(orderIndex, table);
    std::shared_ptr<Image> picture;
    if (auto thumbnail = library::thumbnailPath(record.kUUID.value_or(std::string())))
        picture = takeImageBackup(*thumbnail);
    if (!picture)
        picture = placeholderThumbnail();
    if (!picture)
        return;
    removeIcon();

    const Size size = picture->size();
    const Rect bounds = view()->bounds();
    auto icon
        = View::create(Rect(bounds.width() / 2 - 115, bounds.height() + 250, size.width + kIconExtraWidth, size.height + kIconExtraHeight));
    auto image = std::make_shared<ImageView>(Rect(15, 15, size.width, size.height));
    image->setImage(picture);
    icon->addSubview(image);
    auto name = makeNameField(nullptr, record.title.value_or(std::string()), editor.isscribelMaximized, record.orderIndex, "Verdana-Bold");
    icon->addSubview(name);
    view()->addSubview(icon);
    views.previewIconView = icon;

    Animation::animate(0.4, 0, AnimationOptionCurveEaseInOut, [icon, bounds] {
        Rect frame = icon->frame();
        frame.origin.y = bounds.height() - 255;
        icon->setFrame(frame);
    });
    afterDelay(*this, 4.0, "removeIcon", [](LumorandeViewController& self) { self.removeIcon(); });
}

// ---- Show, hide and layout ----

namespace {

struct PanelPositions {
    double phonePortrait, phoneLandscape, padPortrait, padLandscape;
};
constexpr PanelPositions kShow { 100, -10, 635, 385 };
constexpr PanelPositions kSavedDocuments { 110, 100, 635, 385 };
constexpr PanelPositions kKeyboard { 385, 0, 385, 0 };
constexpr PanelPositions kSearch { 350, 0, 350, 0 };
constexpr PanelPositions kDown { 635, 375, 635, 375 };

}

static double positionFor(const PanelPositions& positions, bool pad, bool landscape)
{
    if (pad)
        return landscape ? positions.padLandscape : positions.padPortrait;
    return landscape ? positions.phoneLandscape : positions.phonePortrait;
}

void LumorandeViewController::toggleLauncher()
{
    // The user's own show or hide ends the brief show of a new icon.
    RunLoop::main()->cancelPrevious(this, "showLauncher", Value());
    RunLoop::main()->cancelPrevious(this, "hideLauncher", Value());
    if (shell.isLauncherVisible)
        hideLauncher(true);
    else
        showLauncher();
}

void LumorandeViewController::toggleLauncher1()
{
    showSelectedTab(1);
    toggleLauncher();
}

void LumorandeViewController::toggleLauncher2()
{
    showSelectedTab(2);
    toggleLauncher();
}

void LumorandeViewController::toggleLauncher3()
{
    showSelectedTab(3);
    toggleLauncher();
}

void LumorandeViewController::showLauncher()
{
    RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
    saveScribel();
    if (shell.isEditingLauncher)
        editLauncherIcons();
    showCortain();
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    if (editor.scribelTitle)
        editor.scribelTitle->resignFirstResponder();
    if (launcher.launcherControl && launcher.launcherControl->selectedSegmentIndex() == SegmentedControl::kNoSegment) {
        launcher.launcherControl->setSelectedSegmentIndex(0);
        showBookmarksIcons();
    }
    removeIcon();

    const double y = positionFor(kShow, isPad(), shell.isOrientationLandscape);
    if (!isPad())
        hide(browser.browsersMainToolbar, true);
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [this, y] {
        setY(launcher.launcherView, y);
        if (!isPad() && launcher.launcherControl) {
            Rect frame = launcher.launcherControl->frame();
            if (shell.isOrientationLandscape) {
                frame.origin = Point { 90, 25 };
                if (launcher.editingIconsDone) {
                    Rect done = launcher.editingIconsDone->frame();
                    done.origin = Point { 405, 7 };
                    launcher.editingIconsDone->setFrame(done);
                }
            } else {
                frame.origin.x = 5;
            }
            launcher.launcherControl->setFrame(frame);
        }
    });
    shell.isLauncherVisible = true;
}

void LumorandeViewController::hideLauncher(bool animated)
{
    if (shell.isEditingLauncher)
        editLauncherIcons();
    if (launcher.editLauncherButton)
        launcher.editLauncherButton->setTitle(std::string("Edit"), ControlStateNormal);
    hideCortain();
    hide(launcher.scribelsScrollView, true);
    hide(launcher.launcherControl, false);
    // The phone hides the panes' toolbar under the panel; it comes back with the panes
    // (the sketch editor keeps it hidden while it draws).
    if (!isPad())
        hide(browser.browsersMainToolbar, sketch().isPaintingMode());
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    shell.isLauncherVisible = false;

    auto moveAway = [this] {
        setY(launcher.launcherView, kHiddenY);
        for (auto* row : { &launcher.bookmarksScrollView, &launcher.RSSScrollView, &launcher.readLaterScrollView, &launcher.topScrollView,
                 &launcher.searchScrollView })
            setY(*row, 56);
        if (launcher.launcherControl) {
            Rect frame = launcher.launcherControl->frame();
            frame.origin = Point { 109, 320 };
            launcher.launcherControl->setFrame(frame);
        }
        const int segment = launcher.launcherControl ? launcher.launcherControl->selectedSegmentIndex() : SegmentedControl::kNoSegment;
        hide(launcher.bookmarksScrollView, segment != 0);
        hide(launcher.readLaterScrollView, segment != 1);
        hide(launcher.RSSScrollView, segment != 2);
        hide(launcher.topScrollView, segment != 3);
        hide(launcher.searchScrollView, true);
    };
    if (animated)
        Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, moveAway);
    else
        moveAway();

    launcher.isLauncherMaximized = false;
    shell.isLauncherVisible = false;
    if (launcher.launcherControl) {
        launcher.launcherControl->setEnabled(true, 0);
        launcher.launcherControl->setEnabled(true, 1);
    }
}

void LumorandeViewController::showSavedDocuments()
{
    updateScribelsScrollView();
    if (!isPad()) {
        hide(editor.scribelTitle, false);
        if (editor.scribelContentTextView)
            editor.scribelContentTextView->resignFirstResponder();
    }
    showCortain();
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    if (editor.scribelTitle)
        editor.scribelTitle->resignFirstResponder();
    setY(launcher.scribelsScrollView, 56);
    removeIcon();
    hide(launcher.launcherControl, true);
    showOnly(launcher, launcher.scribelsScrollView);
    selectSegment(launcher, SegmentedControl::kNoSegment);

    const double y = positionFor(kSavedDocuments, isPad(), shell.isOrientationLandscape);
    if (!isPad())
        hide(browser.browsersMainToolbar, true);
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [this, y] { setY(launcher.launcherView, y); });
    shell.isLauncherVisible = true;
}

namespace {

void setTouchesAroundLauncher(LumorandeViewController& controller, bool enabled)
{
    if (controller.views.mainToolBar)
        controller.views.mainToolBar->setUserInteractionEnabled(enabled);
    for (int n = 1; n <= 3; ++n) {
        if (auto& field = controller.pane(n)->URLSearchInput)
            field->setUserInteractionEnabled(enabled);
    }
    if (controller.views.browsersRootView)
        controller.views.browsersRootView->setUserInteractionEnabled(enabled);
}

void showSelectedSegmentRow(LumorandeViewController::LauncherState& launcher)
{
    const int segment = launcher.launcherControl ? launcher.launcherControl->selectedSegmentIndex() : SegmentedControl::kNoSegment;
    switch (segment) {
    case 0:
        hide(launcher.bookmarksScrollView, false);
        break;
    case 1:
        hide(launcher.readLaterScrollView, false);
        break;
    case 2:
        hide(launcher.RSSScrollView, false);
        break;
    case 3:
        hide(launcher.topScrollView, false);
        break;
    default:
        hide(launcher.scribelsScrollView, false);
        break;
    }
}

}

void LumorandeViewController::moveUpLauncherWithKeyboard()
{
    const double y = positionFor(kKeyboard, isPad(), shell.isOrientationLandscape);
    Animation::animate(0.2, 0, AnimationOptionCurveEaseInOut, [this, y] { setY(launcher.launcherView, y); });
    hide(launcher.launcherControl, true);
    hide(launcher.launcherURLSearchInput, true);
    hide(launcher.closeIcon, true);
    enableEditButton(launcher, false);
    setTouchesAroundLauncher(*this, false);
    showCortain();
    showSelectedSegmentRow(launcher);
}

void LumorandeViewController::moveUpLauncherSearchResults()
{
    enableEditButton(launcher, false);
    const double y = positionFor(kSearch, isPad(), shell.isOrientationLandscape);
    const double width = view() ? view()->frame().width() : 0;
    Animation::animate(0.2, 0, AnimationOptionCurveEaseInOut, [this, y, width] {
        setY(launcher.launcherView, y);
        if (auto& row = launcher.searchScrollView) {
            row->setFrame(Rect(7, 56, width - 30, kRowHeight));
            row->setCanCancelContentTouches(false);
            row->setClipsToBounds(false);
        }
    });
    hide(launcher.launcherControl, true);
    if (isPad())
        hide(launcher.launcherURLSearchInput, false);
    hide(launcher.resizeLauncherButton, true);
    hide(launcher.closeIcon, true);
    setTouchesAroundLauncher(*this, false);
    showCortain();
    hide(launcher.bookmarksScrollView, true);
    hide(launcher.readLaterScrollView, true);
    hide(launcher.topScrollView, true);
}

void LumorandeViewController::moveDownLauncherDimissKeyboard()
{
    if (launcher.editing)
        return;
    if (shell.isEditingLauncher)
        editLauncherIcons();
    hide(launcher.searchScrollView, true);
    launcher.isLauncherSearching = false;
    if (launcher.launcherURLSearchInput)
        launcher.launcherURLSearchInput->resignFirstResponder();
    const double y = positionFor(kDown, isPad(), shell.isOrientationLandscape);
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [this, y] {
        setY(launcher.launcherView, y);
        setY(launcher.searchScrollView, 56);
    });
    if (isPad())
        hide(launcher.launcherURLSearchInput, false);
    hide(launcher.closeIcon, false);
    enableEditButton(launcher, true);
    setTouchesAroundLauncher(*this, true);
    const bool documentsOnly
        = !launcher.launcherControl || launcher.launcherControl->selectedSegmentIndex() == SegmentedControl::kNoSegment;
    hide(launcher.launcherControl, documentsOnly);
    showSelectedSegmentRow(launcher);
}
