// The URL bar and the find bar. Both wait below the screen and slide up above the keyboard
// when asked for: the URL bar with its address field, the blank-page button, the search
// field and cancel; the find bar with its field, the previous, counter and next segments
// and done.

#include "mainscreen/MainInterfaceAreas.h"

#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

using namespace platform;

namespace mainscreen {

namespace {

constexpr double kBar = InterfaceLayout::kBarHeight;
// One fixed offset shared by both bars rather than one taken from layout.height, so it does not
// follow the device's screen height.
constexpr double kParkedY = 1005;

}

void defineAddressBars(InterfaceTree& tree, const std::shared_ptr<View>& root)
{
    const auto& layout = tree.layout();
    const double W = layout.width;
    const Color tint = palette::onLight();
    // Both bars reserve this width at their right end for cancel or done. On the phone, 52 places
    // the button at W - 52 with width 48, leaving a 4-point gap at the edge.
    const double cancelWidth = layout.pad ? 76 : 52;

    auto urlBar = tree.outlet("URLToolBar", Toolbar::create(Rect(0, kParkedY, W, kBar)), root, Visibility::Hidden);
    urlBar->setAutoresizingMask(AutoresizingFlexibleWidth);
    // Example on a 320-wide phone: 320 × 0.52 = 166.4, rounded to 166. The blank-page button then
    // starts at 172, the search bar at 206, and the search bar's width is 320 - 206 - 52 = 62.
    const double fieldWidth = std::round(W * 0.52);
    auto address = tree.outlet("URLToolBarTextField", TextField::create(Rect(6, 7, fieldWidth, 30)), urlBar);
    address->setBorderStyle(TextBorderStyle::RoundedRect);
    address->setKeyboardType(KeyboardType::URL);
    address->setAutocorrectionType(AutocorrectionType::No);
    address->setReturnKeyType(ReturnKeyType::Go);
    address->setPlaceholder("Address");
    auto blank = tree.plain(tree.iconButton(Rect(fieldWidth + 6, 0, 32, kBar), "edit-clear", "Clr", tint), urlBar);
    tree.connect(blank, "loadBlankPagePressed");
    // The search bar starts 2 points past the 32-wide blank-page button, which ends at fieldWidth
    // + 38.
    double searchX = fieldWidth + 40;
    auto search = tree.outlet("URLToolBarGoogleSearchBar", SearchBar::create(Rect(searchX, 0, W - searchX - cancelWidth, kBar)), urlBar);
    search->setPlaceholder("Search");
    // The search bar takes up width changes while cancel stays at the right edge; the address
    // field and blank-page button keep their frames.
    stretchWidth(search);
    auto cancel = tree.plain(tree.titleButton(Rect(W - cancelWidth, 7, cancelWidth - 4, 30), "Cancel", tint), urlBar);
    tree.connect(cancel, "hideURLKeyboard");
    keepAtRight(cancel);

    auto findBar = tree.outlet("searchToolBar", Toolbar::create(Rect(0, kParkedY, W, kBar)), root, Visibility::Hidden);
    findBar->setAutoresizingMask(AutoresizingFlexibleWidth);
    // On the same phone: 320 × 0.42 = 134.4, rounded to 134. The step control starts at 148 with
    // width 320 - 148 - 52 - 6 = 114.
    const double findWidth = std::round(W * 0.42);
    auto field = tree.outlet("findOnPage", TextField::create(Rect(6, 7, findWidth, 30)), findBar);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setAutocorrectionType(AutocorrectionType::No);
    field->setReturnKeyType(ReturnKeyType::Search);
    field->setPlaceholder("Find on page");
    double stepsX = findWidth + 14;
    auto steps = tree.outlet("findOnPageControl",
        std::make_shared<SegmentedControl>(std::vector<std::string> { layout.pad ? "Previous" : "<", "0/0", layout.pad ? "Next" : ">" },
            Rect(stepsX, 7, W - stepsX - cancelWidth - 6, 30)),
        findBar);
    // Momentary: a tap sends ValueChanged without leaving the segment selected.
    steps->setMomentary(true);
    stretchWidth(steps);
    tree.connect(steps, "nextprevResultsFindOnPage", ControlEventValueChanged);
    auto done = tree.plain(tree.titleButton(Rect(W - cancelWidth, 7, cancelWidth - 4, 30), "Done", tint), findBar);
    tree.connect(done, "searchToolBarDone");
    keepAtRight(done);
}

}
