// The browser's part of the main screen: the main tool bar (the shared browser buttons on
// the left, the pane tabs and the halo button on the right) and the panes' area under it
// with the three panes. The panes are sheets stacked from the bottom up: pane 1 lies above
// pane 2, which lies above pane 3, so panes whose top edges differ show their bars one
// above the other. At the first start pane 3 is open below the document and panes 1 and 2
// are folded to their bars at the bottom of the screen; a closed pane's tab in the main
// tool bar opens it again.

#include "mainscreen/MainInterfaceAreas.h"

#include "views/PassThroughView.h"

#include "browser/PaneLayout.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/IconTheme.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

#include <string>

using namespace platform;

namespace mainscreen {

namespace {

constexpr double kBar = InterfaceLayout::kBarHeight;

std::shared_ptr<Label> smallLabel(Rect frame, double size, const Color& colour)
{
    auto label = Label::create(frame);
    label->setBackgroundColor(Color::clear());
    label->setOpaque(false);
    label->setFont(Font::systemFont(size));
    label->setTextColor(colour);
    return label;
}

// Each pane's top edge at the first start: pane 3 where it rests under the document (above
// the folded bars), panes 2 and 1 folded to their bars below it.
double firstTop(const InterfaceLayout& layout, int pane)
{
    const double bottom = layout.rootHeight();
    if (pane == 1)
        return bottom - kBar;
    if (pane == 2)
        return bottom - 2 * kBar;
    return std::min(PaneLayout::restingTopOfPane3(layout.pad, layout.landscape, bottom), bottom - 3 * kBar);
}

// Where a pane's title and address sit in its bar, between its left and right buttons.
struct TitleSpace {
    double x;
    double width;
};

TitleSpace titleSpace(const InterfaceLayout& layout, double leftEnd, double rightStart)
{
    if (layout.pad && !layout.landscape)
        return { 244, 280 };
    if (layout.pad)
        return { 337, 350 };
    return { leftEnd + 4, rightStart - leftEnd - 8 };
}

void defineMainToolBar(InterfaceTree& tree, const std::shared_ptr<Toolbar>& bar)
{
    const auto& layout = tree.layout();
    const double W = layout.width;
    const double b = layout.buttonWidth();
    const Color tint = palette::onDark();

    // The shared browser buttons act on the current pane.
    struct Item {
        const char* outlet;
        const char* icon;
        const char* title;
        const char* action;
    };
    // The page buttons show once pane 3 has a page that offers them.
    const Item items[] = {
        { "browserBackButton", "go-previous", "<", "browserActions" },
        { "browserForwardButton", "go-next", ">", "browserActions" },
        { "browserReloadButton", "view-refresh", "R", "browserActions" },
        { "browserAddFavoriteButton", "bookmark-new", "+", "browserActions" },
        { "browserShowLauncher", "view-app-grid", "L", "browserActions" },
        { "browserNewURLButton", "insert-link", "URL", "browserActions" },
        { "readerButton", "view-paged", "Rd", "readerButton" },
        { "RSSButton", "application-rss+xml", "RSS", "loadRSS" },
        { "readAloudButton", "audio-volume-high", "Say", "didPressHaloMenuButton" },
        { "searchButton", "system-search", "S", "didPressHaloMenuButton" },
        { "haloExtensionsMenu", "application-x-addon", "Ext", "didPressHaloMenuButton" },
    };
    const double groupWidth = b * static_cast<double>(std::size(items)) + 4;
    auto group = tree.outlet("browsersMainToolbar", View::create(Rect(0, 0, groupWidth, kBar)), bar);
    double x = 2;
    for (const auto& item : items) {
        const std::string outlet = item.outlet;
        bool pageButton = outlet == "readerButton" || outlet == "RSSButton" || outlet == "readAloudButton";
        auto button = tree.outlet(outlet, tree.iconButton(Rect(x, 0, b, kBar), item.icon, item.title, tint), group,
            pageButton ? Visibility::Hidden : Visibility::Shown);
        tree.connect(button, item.action);
        x += b;
    }

    // The right side: tri-view and the half-and-half arrangement (tablet), the tabs of
    // the closed panes, the touched pane's number and the halo button on its mark.
    const double markX = W - 60;
    const double tab = layout.pad ? 34 : 18;
    // The phone's narrow bar puts the tabs between the last shared button and a narrower
    // halo button, clear of both.
    const double haloWidth = layout.pad ? 44 : 40;
    const double haloX = layout.pad ? W - 52 : W - haloWidth;
    const double tabsEnd = layout.pad ? markX : haloX;
    for (int n = 1; n <= 3; ++n) {
        std::string number = std::to_string(n);
        auto mark = tree.outlet("toolMark" + number, View::create(Rect(markX, 0, 60, kBar)), bar);
        mark->setBackgroundColor(Color::grey(1, 0.08));
        mark->setUserInteractionEnabled(false);
        keepAtRight(mark);
        auto reopen = tree.outlet("maximizeBrowserView" + number,
            tree.titleButton(Rect(tabsEnd - tab * (4 - n), 6, tab - 2, kBar - 12), number, tint), bar, Visibility::Hidden);
        reopen->setBackgroundColor(Color::grey(1, 0.12));
        reopen->layer().setCornerRadius(5);
        keepAtRight(reopen);
        tree.connect(reopen, "toggleBrowserView" + number);
    }
    auto touched = tree.outlet("currentBrowserIdLabel",
        smallLabel(
            layout.pad ? Rect(markX - tab * 3 - 22, 12, 18, 20) : Rect(tabsEnd - tab * 3, 32, tab * 3, 12), layout.pad ? 13 : 9, tint),
        bar);
    touched->setTextAlignment(TextAlignment::Center);
    keepAtRight(touched);
    if (layout.pad) {
        double right = markX - tab * 3 - 24;
        auto half = tree.outlet("halvesButton", tree.iconButton(Rect(right - b, 0, b, kBar), "view-continuous", "1/2", tint), bar);
        tree.connect(half, "showBrowser3");
        keepAtRight(half);
        auto tri = tree.outlet("triViewButton", tree.iconButton(Rect(right - 2 * b, 0, b, kBar), "view-dual", "3", tint), bar);
        tree.connect(tri, "toggleTriView");
        keepAtRight(tri);
        auto documentScreen = tree.plain(tree.iconButton(Rect(right - 3 * b, 0, b, kBar), "accessories-text-editor", "Doc", tint), bar);
        tree.connect(documentScreen, "showScribels");
        keepAtRight(documentScreen);
    }
    auto halo = tree.outlet("haloBrowserMenu", tree.iconButton(Rect(haloX, 0, haloWidth, kBar), "open-menu", "Halo", tint), bar);
    tree.connect(halo, "didPressHaloMenuButton");
    keepAtRight(halo);
}

void definePane(InterfaceTree& tree, int n, const std::shared_ptr<View>& parent, double top)
{
    const auto& layout = tree.layout();
    const double W = layout.width;
    // The phone's buttons are narrow enough to leave its title and address room to read.
    const double b = layout.pad ? 36 : 20;
    const Color tint = palette::onLight();
    const std::string number = std::to_string(n);
    const double height = layout.rootHeight() - top;

    auto pane = tree.outlet("browserView" + number, View::create(Rect(0, top, W, height)), parent);
    pane->setBackgroundColor(Color::white());
    pane->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    auto background = tree.outlet("barbkg" + number, View::create(Rect(0, 0, W, kBar)), pane);
    background->setBackgroundColor(palette::paneBar());
    background->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto bar = tree.outlet("toolBar" + number, Toolbar::create(Rect(0, 0, W, kBar)), pane);
    bar->setBackgroundColor(Color::clear());
    bar->setAutoresizingMask(AutoresizingFlexibleWidth);

    // Left: close (minimize), close tab, the pane's halo, stop with its spinner, and for
    // pane 1 the previous and next websites.
    double x = 2;
    auto addLeft = [&](const std::string& outlet, const char* icon, const char* title, const std::string& action,
                       Visibility visibility = Visibility::Shown) {
        auto button = tree.iconButton(Rect(x, 0, b, kBar), icon, title, tint);
        if (outlet.empty())
            tree.plain(button, bar, visibility);
        else
            tree.outlet(outlet, button, bar, visibility);
        tree.connect(button, action);
        x += b;
        return button;
    };
    addLeft("minimizeBrowserView" + number, "window-minimize", "_", "toggleBrowserView" + number);
    // Only the current pane shows its close button.
    addLeft(
        "closeTab" + number + "Button", "window-close", "x", "toggleBrowserView" + number, n == 3 ? Visibility::Shown : Visibility::Hidden);
    addLeft("haloBrowserMenu" + number + "Button", "open-menu", "H", "didPressHaloMenuButton");
    auto stop = tree.outlet("webStop" + number, tree.iconButton(Rect(x, 0, b, kBar), "process-stop", "X", tint), bar, Visibility::Hidden);
    tree.connect(stop, "stop_webView" + number);
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray, Rect(x + (b - 20) / 2, 12, 20, 20));
    tree.outlet("activityInd" + number, spinner, bar);
    x += b;
    if (n == 1) {
        addLeft("", "media-skip-backward", "<<", "previousWebsites");
        addLeft("", "media-skip-forward", ">>", "nextWebsites");
    }

    // Right: the pane's address button, keep for reading later, add to the library, the
    // launcher and a new tab.
    double right = W - 2;
    auto addRight = [&](const std::string& outlet, const char* icon, const char* title, const std::string& action) {
        right -= b;
        auto button = tree.iconButton(Rect(right, 0, b, kBar), icon, title, tint);
        if (outlet.empty())
            tree.plain(button, bar);
        else
            tree.outlet(outlet, button, bar);
        tree.connect(button, action);
        keepAtRight(button);
        return button;
    };
    addRight("addTab" + number + "Button", "tab-new", "+", "addNewTab");
    addRight("", "view-app-grid", "L", "toggleLauncher" + number);
    addRight("", "bookmark-new", "*", "addNewIcon" + number);
    addRight("", "document-save", "S", "downloadReadLater" + number);
    addRight("URLSearchButton" + number, "edit-find", "?", "newURL" + number);

    TitleSpace space = titleSpace(layout, x, right);
    // The tablet's title stays in the middle of a wider bar; the phone's fills the room
    // between the buttons.
    auto followTitle = [&layout](const std::shared_ptr<View>& view) { layout.pad ? keepCentred(view) : stretchWidth(view); };
    auto followMarks = [&layout](const std::shared_ptr<View>& view) { layout.pad ? keepCentred(view) : keepAtRight(view); };
    if (n >= 2) {
        auto triBackground
            = tree.outlet("titleBkgTriView" + number, View::create(Rect(space.x - 6, 0, space.width + 12, kBar)), bar, Visibility::Hidden);
        triBackground->setBackgroundColor(Color::rgb(0.75, 0.82, 0.92));
        followTitle(triBackground);
    }
    auto title = tree.outlet("title" + number, smallLabel(Rect(space.x, 1, space.width, 22), layout.pad ? 15 : 12, Color::grey(0.1)), bar);
    title->setFont(Font::boldSystemFont(layout.pad ? 15 : 12));
    title->setTextAlignment(TextAlignment::Center);
    title->setText("");
    followTitle(title);
    auto address = tree.outlet("URLSearchInput" + number, TextField::create(Rect(space.x, 22, space.width, 20)), bar);
    address->setFont(Font::systemFont(layout.pad ? 12 : 10));
    address->setTextColor(Color::grey(0.35));
    address->setTextAlignment(TextAlignment::Center);
    address->setKeyboardType(KeyboardType::URL);
    address->setAutocorrectionType(AutocorrectionType::No);
    address->setText("about:blank");
    followTitle(address);

    // The search engine's mark on an empty pane and the download mark: after the title on
    // the tablet, over the end of the address on the phone.
    const double marks = layout.pad ? space.x + space.width + 6 : space.x + space.width - 46;
    auto logo = tree.outlet("logoGoogle" + number, ImageView::create(Rect(layout.pad ? marks : marks + 20, 9, 26, 26)), bar);
    logo->setImage(IconTheme::image("system-search", Size { 26, 26 }, Color::rgb(0.20, 0.45, 0.85)));
    logo->setContentMode(ContentMode::Center);
    followMarks(logo);
    auto download
        = tree.outlet("download" + number, ImageView::create(Rect(layout.pad ? marks + 30 : marks, 12, 20, 20)), bar, Visibility::Hidden);
    download->setImage(IconTheme::image("folder-download", Size { 18, 18 }, tint));
    followMarks(download);

    // The current pane's mark and the drag grip.
    auto selected = tree.outlet("selTab" + number, View::create(Rect(0, kBar - 3, W, 3)), bar);
    selected->setBackgroundColor(Color::rgb(0.20, 0.45, 0.85));
    selected->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto grip = tree.outlet("dragBrowser" + number, View::create(Rect(W / 2 - 20, 2, 40, 3)), bar);
    grip->setBackgroundColor(Color::grey(0.55));
    keepCentred(grip);
    if (n == 2) {
        auto handle = tree.outlet("dragButton2", View::create(Rect(W / 2 - 20, 7, 40, 2)), bar);
        handle->setBackgroundColor(Color::grey(0.55));
        keepCentred(handle);
    }

    // The page, under the bar; a folded pane's page waits hidden. Web views come from the
    // installed backend.
    // Pane 3's page ends above the bars of panes 2 and 1 folded below it.
    const double pageHeight = height - kBar - (n == 3 ? 2 * kBar : 0);
    if (auto web = WebView::create(Rect(0, kBar, W, std::max(0.0, pageHeight)))) {
        web->setScalesPageToFit(true);
        web->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        tree.outlet("webView" + number, web, pane, n == 3 ? Visibility::Shown : Visibility::Hidden);
    }

    // The pane's own find bar, over the top of the page.
    auto find = tree.outlet("URLSearchToolBar" + number, View::create(Rect(0, kBar, W, kBar)), pane, Visibility::Hidden);
    find->setBackgroundColor(palette::paneBar());
    find->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto field = tree.outlet("findOnPage" + number, TextField::create(Rect(8, 7, W * 0.45, 30)), find);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("Find on page");
    field->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin);
    auto counter = tree.outlet("findOnPageControl" + number,
        std::make_shared<SegmentedControl>(std::vector<std::string> { "<", "0/0", ">" }, Rect(W * 0.45 + 16, 7, W * 0.3, 30)), find);
    counter->setMomentary(true);
    counter->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin);
    tree.connect(counter, "nextprevResultsFindOnPage", ControlEventValueChanged);
    auto close = tree.outlet("closeSearchToolBar" + number, tree.titleButton(Rect(W - 80, 7, 72, 30), "Done", tint), find);
    tree.connect(close, "closeSearchToolBar");
    keepAtRight(close);
}

}

BrowserArea definePanes(InterfaceTree& tree, const std::shared_ptr<View>& root)
{
    const auto& layout = tree.layout();
    const double W = layout.width;
    const double rootHeight = layout.rootHeight();

    // The panes' area lets touches through where no pane is, down to the document.
    auto rootView = tree.outlet("browsersRootView", PassThroughView::create(Rect(0, kBar, W, rootHeight)), root);
    rootView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto browsers = tree.outlet("browsersView", PassThroughView::create(Rect(0, 0, W, rootHeight)), rootView);
    browsers->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    for (const char* name : { "webViewBkg1", "webViewBkg2" }) {
        auto background = tree.outlet(name, PassThroughView::create(Rect(0, 0, W, rootHeight)), browsers);
        background->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    }
    for (int n = 3; n >= 1; --n)
        definePane(tree, n, browsers, firstTop(layout, n));

    // The tap shield lies over the panes, under the main tool bar.
    auto shield = tree.outlet("frontalCortain", View::create(Rect(0, kBar, W, rootHeight)), root, Visibility::Hidden);
    shield->setBackgroundColor(Color::white());

    auto bar = tree.outlet("mainToolBar", Toolbar::create(Rect(0, 0, W, kBar)), root);
    bar->setBarStyle(BarStyle::Black);
    bar->setAutoresizingMask(AutoresizingFlexibleWidth);
    defineMainToolBar(tree, bar);

    // The side toolbar waits off the left edge with each pane's text zoom, in pane order.
    const double b = layout.buttonWidth();
    auto side = tree.outlet("lateralToolbar", View::create(Rect(-45, kBar, 45, 6 * b + 8)), root);
    side->setBackgroundColor(Color::grey(0.15, 0.85));
    double y = 4;
    for (int n = 1; n <= 3; ++n) {
        const std::string number = std::to_string(n);
        auto larger = tree.plain(tree.iconButton(Rect(0, y, 45, b), "zoom-in", "A+" + number, palette::onDark()), side);
        tree.connect(larger, "readerZoomIn" + number);
        auto smaller = tree.plain(tree.iconButton(Rect(0, y + b, 45, b), "zoom-out", "A-" + number, palette::onDark()), side);
        tree.connect(smaller, "readerZoomOut" + number);
        y += 2 * b;
    }
    return { browsers, bar };
}

}
