// The launcher's part of the main screen: the panel that waits below the screen with its
// background, its tool bar (edit and done, the search field, resize and close), the rows of
// icons and the segments that choose a row.

#include "mainscreen/Launcher.h"
#include "mainscreen/MainInterfaceAreas.h"

#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

using namespace platform;

namespace mainscreen {

namespace {

constexpr double kBar = InterfaceLayout::kBarHeight;
// Where the hidden panel waits, and where its rows and segments sit in it.
constexpr double kHiddenY = 1030;
constexpr double kRowY = 56;
constexpr double kRowHeight = 230;

// The panel's height: from where it shows to the bottom of the screen.
double panelHeight(const InterfaceLayout& layout)
{
    double shownY = layout.pad ? (layout.landscape ? 385 : 635) : (layout.landscape ? -10 : 100);
    return layout.height - shownY;
}

}

void defineLauncher(InterfaceTree& tree, const std::shared_ptr<View>& root)
{
    const auto& layout = tree.layout();
    const double W = layout.width;
    const double height = panelHeight(layout);
    const Color tint = palette::onDark();

    auto panel = tree.outlet("launcherView", View::create(Rect(0, kHiddenY, W, height)), root);
    panel->setBackgroundColor(Color::darkGrayColor());
    panel->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto background = tree.outlet("launcherBackground", ImageView::create(Rect(0, 0, W, height)), panel);
    // The picture fills the panel and is cut to it, never spilling over the screen above.
    background->setContentMode(ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    background->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    auto bar = tree.outlet("launcherToolbar", Toolbar::create(Rect(0, 0, W, kBar)), panel);
    bar->setBarStyle(BarStyle::Black);
    bar->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto edit = tree.outlet("editLauncherButton", tree.titleButton(Rect(6, 7, 60, 30), "Edit", tint), bar);
    tree.connect(edit, "editLauncherIcons");
    auto done = tree.outlet("editingIconsDone", tree.titleButton(Rect(6, 7, 60, 30), "Done", tint), bar, Visibility::Hidden);
    tree.connect(done, "editLauncherIcons");
    // The documents row has no segment: its own button shows it, as the saved documents do.
    const double documentsWidth = layout.pad ? 100 : 40;
    auto search = tree.outlet("launcherURLSearchInput", TextField::create(Rect(74, 7, W - 74 - 96 - documentsWidth, 30)), bar);
    search->setBorderStyle(TextBorderStyle::RoundedRect);
    search->setAutocorrectionType(AutocorrectionType::No);
    search->setAutoresizingMask(AutoresizingFlexibleWidth);
    const Rect documentsFrame(W - 90 - documentsWidth, layout.pad ? 7 : 0, documentsWidth, layout.pad ? 30 : kBar);
    auto documents = tree.plain(layout.pad ? tree.titleButton(documentsFrame, "Documents", tint)
                                           : tree.iconButton(documentsFrame, "folder-documents", "Docs", tint),
        bar);
    documents->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    tree.connect(documents, "showSavedDocuments");
    auto resize = tree.outlet("resizeLauncherButton", tree.iconButton(Rect(W - 86, 0, 40, kBar), "view-fullscreen", "[]", tint), bar);
    resize->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    tree.connect(resize, "maximizeMinimizeLauncher");
    auto close = tree.outlet("closeIcon", tree.iconButton(Rect(W - 44, 0, 40, kBar), "window-close", "x", tint), bar);
    close->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    tree.connect(close, "toggleLauncher");

    // The rows: only the bookmarks row shows until a segment picks another.
    const char* rows[] = { "bookmarksScrollView", "readLaterScrollView", "RSSScrollView", "topScrollView", "scribelsScrollView",
        "searchScrollView", "historyScrollView" };
    for (const char* row : rows) {
        auto scroll = std::make_shared<ScrollView>(Rect(7, kRowY, W - 30, kRowHeight));
        scroll->setClipsToBounds(false);
        stretchWidth(scroll);
        tree.outlet(row, scroll, panel, std::string(row) == "bookmarksScrollView" ? Visibility::Shown : Visibility::Hidden);
    }

    auto none = tree.outlet("noResultsLabel", Label::create(Rect(20, kRowY + 80, W - 40, 30)), panel, Visibility::Hidden);
    none->setBackgroundColor(Color::clear());
    none->setOpaque(false);
    none->setTextColor(Color::white());
    none->setFont(Font::boldSystemFont(18));
    none->setTextAlignment(TextAlignment::Center);
    stretchWidth(none);

    // Under the rows: how to change the icons, and where the saved documents are.
    const double labelsY = kRowY + kRowHeight + 4;
    auto help = tree.outlet("editIconsLauncherHelp", Label::create(Rect(20, labelsY, W / 2 - 20, 24)), panel);
    help->setText("Edit moves, renames or deletes the icons");
    auto saved = tree.outlet("savedDocumentsLabel", Label::create(Rect(W / 2, labelsY, W / 2 - 20, 24)), panel);
    saved->setText("Saved documents are under Documents");
    saved->setTextAlignment(TextAlignment::Right);
    saved->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    for (const auto& label : { help, saved }) {
        label->setBackgroundColor(Color::clear());
        label->setOpaque(false);
        label->setTextColor(Color::white());
        label->setFont(Font::systemFont(13));
    }

    Rect segments = layout.pad ? Rect(109, 320, W - 218, 30) : Rect(5, 320, W - 10, 30);
    auto control = tree.outlet("launcherControl", std::make_shared<SegmentedControl>(Launcher::segmentTitles(), segments), panel);
    control->setSelectedSegmentIndex(0);
    // The phone's launcher places its segments itself for each orientation.
    if (layout.pad)
        stretchWidth(control);
    tree.connect(control, "launcherControlAction", ControlEventValueChanged);
}

}
