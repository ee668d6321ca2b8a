#include "mainscreen/InterfaceAccessibleNames.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/View.h"

#include <map>
#include <set>

using namespace platform;

namespace mainscreen {

namespace {

// A pane's views carry its number at the end of their names ("URLSearchInput2").
std::string paneNumberOf(const std::string& outlet, std::string& base)
{
    if (!outlet.empty() && outlet.back() >= '1' && outlet.back() <= '3') {
        base = outlet.substr(0, outlet.size() - 1);
        return outlet.substr(outlet.size() - 1);
    }
    base = outlet;
    return {};
}

const std::map<std::string, std::string>& namesByOutlet()
{
    static const std::map<std::string, std::string> table {
        { "URLToolBarTextField", "Address" },
        { "URLToolBarGoogleSearchBar", "Search the web" },
        { "findOnPage", "Find on page" },
        { "scribelTitle", "Document title" },
        { "launcherURLSearchInput", "Launcher search" },
        { "launcherControl", "Library rows" },
    };
    return table;
}

// The launcher's rows, read as lists of their icons.
const std::map<std::string, std::string>& launcherRowsByOutlet()
{
    static const std::map<std::string, std::string> table {
        { "bookmarksScrollView", "Bookmarks" },
        { "readLaterScrollView", "Read later" },
        { "RSSScrollView", "Feeds" },
        { "topScrollView", "Most visited" },
        { "scribelsScrollView", "Documents" },
        { "searchScrollView", "Search results" },
        { "historyScrollView", "History" },
    };
    return table;
}

// The same for each pane, with its number.
const std::map<std::string, std::string>& namesByPaneOutlet()
{
    static const std::map<std::string, std::string> table {
        { "URLSearchInput", "Address, pane " },
        { "findOnPage", "Find on page, pane " },
        { "webView", "Pane " },
    };
    return table;
}

}

void nameForScreenReader(const std::string& outlet, const View& view, const std::function<std::shared_ptr<View>(const std::string&)>& named)
{
    if (auto found = namesByOutlet().find(outlet); found != namesByOutlet().end()) {
        setAccessibleName(view, found->second);
        return;
    }
    if (auto found = launcherRowsByOutlet().find(outlet); found != launcherRowsByOutlet().end()) {
        Accessibility row;
        row.name = found->second;
        row.role = AccessibleRole::List;
        setAccessibility(view, std::move(row));
        return;
    }
    // The panes' arrangements and the sketch's pens stay on until pressed again (or until
    // another pen is taken).
    static const std::set<std::string> toggles { "halvesButton", "triViewButton", "yellowPainterButton", "redPainterButton",
        "bluePainterButton", "greenPainterButton", "deletePainterButton", "whiteBkgPainterButton", "browserModeButton" };
    if (toggles.count(outlet)) {
        Accessibility toggle = accessibilityOf(view).value_or(Accessibility {});
        toggle.role = AccessibleRole::ToggleButton;
        setAccessibility(view, std::move(toggle));
        return;
    }
    std::string base;
    const std::string number = paneNumberOf(outlet, base);
    // The grip on pane 3's bar: a finger moves the pane's top by it (the bars of the panes
    // under it move pane 3 too), and so do Up and Down.
    if (outlet == "dragBrowser3") {
        Accessibility grip;
        grip.name = "Resize pane " + number + " (Up and Down)";
        grip.arrowDragStep = 40;
        setAccessibility(view, std::move(grip));
        return;
    }
    if (auto found = namesByPaneOutlet().find(base); found != namesByPaneOutlet().end() && !number.empty()) {
        setAccessibleName(view, found->second + number);
        return;
    }
    // The halo button of each pane's bar ("haloBrowserMenu2Button").
    if (outlet.rfind("haloBrowserMenu", 0) == 0 && outlet.size() == std::string("haloBrowserMenu1Button").size()) {
        setAccessibleName(view, "Page commands (halo), pane " + outlet.substr(std::string("haloBrowserMenu").size(), 1));
        return;
    }
    if (base == "findOnPageControl") {
        Accessibility steps;
        // The count is named as it shows ("1/3").
        steps.segmentNames = { "Previous match", "", "Next match" };
        setAccessibility(view, std::move(steps));
        return;
    }
    if (outlet == "scribelContentTextView") {
        Accessibility document;
        document.name = "Document";
        document.labelledBy = named("scribelTitle");
        setAccessibility(view, std::move(document));
    }
}

}
