#include "platform/gtk/AccessibleNodes.h"

#include "platform/gtk/WebViewWebKit.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>

namespace platform::gtk {

namespace {

// Views whose alpha is below this are as good as gone (as for hit-testing).
constexpr double kInvisibleAlpha = 0.01;

const char* systemItemName(BarButtonSystemItem item)
{
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    case BarButtonSystemItem::Add:
        return "Add";
    case BarButtonSystemItem::Compose:
        return "Compose";
    case BarButtonSystemItem::Reply:
        return "Reply";
    case BarButtonSystemItem::Action:
        return "Share";
    case BarButtonSystemItem::Organize:
        return "Organize";
    case BarButtonSystemItem::Bookmarks:
        return "Bookmarks";
    case BarButtonSystemItem::Search:
        return "Search";
    case BarButtonSystemItem::Refresh:
        return "Reload";
    case BarButtonSystemItem::Stop:
        return "Stop";
    case BarButtonSystemItem::Camera:
        return "Camera";
    case BarButtonSystemItem::Trash:
        return "Delete";
    case BarButtonSystemItem::Play:
        return "Play";
    case BarButtonSystemItem::Pause:
        return "Pause";
    case BarButtonSystemItem::Rewind:
        return "Rewind";
    case BarButtonSystemItem::FastForward:
        return "Fast forward";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace:
        break;
    }
    return "";
}

std::string wordsOf(const View& view)
{
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return field->isSecureTextEntry() ? std::string() : field->text();
    if (auto* label = dynamic_cast<const Label*>(&view))
        return label->text();
    return {};
}

class Walk {
public:
    explicit Walk(Window& window) : m_window(window) { }

    std::vector<AccessibleNode> run()
    {
        visit(m_window, m_window.bounds(), false);
        return std::move(m_nodes);
    }

private:
    // Where a view lies: its frame and what the window and its clipping ancestors leave of
    // it (`room`), in window points.
    struct Place {
        Rect frame;
        Rect shown;
        Rect room;
        // Mostly in sight: a control mostly out of it (a bar slid away past the window's
        // edge, an icon scrolled off) is not one a person can use.
        bool onScreen { false };
        // Takes touches: a view that takes none passes none to its subviews either, and
        // only their words are read.
        bool usable { false };
    };
    enum class Next { Subviews, SubviewsOfControl, Nothing };

    // `insideControl` keeps a control's own labels and pictures out of the tree.
    void visit(View& view, Rect room, bool insideControl)
    {
        if (view.isHidden() || view.alpha() < kInvisibleAlpha)
            return;
        const auto marked = accessibilityOf(view);
        if (marked && marked->role == AccessibleRole::Hidden)
            return;
        Place place;
        place.frame = view.convertRectToView(view.bounds(), nullptr);
        place.shown = place.frame.intersection(room);
        if (view.clipsToBounds())
            room = place.shown;
        place.room = room;
        place.onScreen
            = !place.shown.isEmpty() && place.shown.width() * 2 >= place.frame.width() && place.shown.height() * 2 >= place.frame.height();
        place.usable = place.onScreen && view.isUserInteractionEnabled();

        const Next next = addOwn(view, marked, place, insideControl);
        if (next == Next::Nothing || !view.isUserInteractionEnabled())
            return;
        insideControl = insideControl || next == Next::SubviewsOfControl;
        const auto outer = m_group;
        if (marked && isContainer(marked->role)) {
            m_group = AccessibleGroup { marked->role == AccessibleRole::Menu ? GroupRole::Menu : GroupRole::List,
                std::static_pointer_cast<View>(view.shared_from_this()), marked->name };
        }
        // A list item says its name itself: the field that shows it (a launcher icon's name)
        // is no stop of its own, where Tab would start renaming every item on its way; it
        // is one while its name is being edited.
        const bool listItem = marked && marked->role == AccessibleRole::ListItem;
        std::vector<std::shared_ptr<View>> subviews(view.subviews());
        // A list's items are read in the order they lie in, which is not always the order
        // they were added in (a row that builds its items as it scrolls).
        if (marked && marked->role == AccessibleRole::List) {
            std::stable_sort(subviews.begin(), subviews.end(), [](const auto& one, const auto& other) {
                const Point a = one->frame().origin, b = other->frame().origin;
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
        } else if (!(marked && marked->role == AccessibleRole::Menu)) {
            // A menu's ring is read round, as it was laid out.
            sortForReading(subviews);
        }
        for (const auto& subview : subviews) {
            // A control's own title and picture are the control's.
            if (insideControl && (dynamic_cast<Label*>(subview.get()) || dynamic_cast<ImageView*>(subview.get())))
                continue;
            if (listItem && dynamic_cast<TextField*>(subview.get()) && !subview->isFirstResponder())
                continue;
            visit(*subview, room, insideControl);
        }
        m_group = outer;
    }

    // Siblings as the eye reads them, whatever order they were added in (a bar whose right
    // end was built from the right, the top bar built after the panes): in rows from the
    // top, each row from the left. A row is the sibling nearest the top and the ones that
    // begin above its middle.
    static void sortForReading(std::vector<std::shared_ptr<View>>& views)
    {
        std::vector<std::pair<Rect, std::shared_ptr<View>>> placed;
        placed.reserve(views.size());
        for (auto& view : views)
            placed.emplace_back(readingFrame(*view, kReadingDepth), std::move(view));
        std::stable_sort(
            placed.begin(), placed.end(), [](const auto& one, const auto& other) { return one.first.minY() < other.first.minY(); });
        for (auto row = placed.begin(); row != placed.end();) {
            const double middle = row->first.minY() + row->first.height() / 2;
            auto end = std::find_if(std::next(row), placed.end(), [&](const auto& one) { return one.first.minY() >= middle; });
            std::stable_sort(row, end, [](const auto& one, const auto& other) { return one.first.minX() < other.first.minX(); });
            row = end;
        }
        views.clear();
        for (auto& [frame, view] : placed)
            views.push_back(std::move(view));
    }

    // How deep a container is looked into for where its content lies.
    static constexpr int kReadingDepth = 3;

    // Where the eye finds a view, in its superview's coordinates: a container that only
    // holds others (the whole screen's root of the document, under the top bar) lies where
    // what it shows lies.
    static Rect readingFrame(const View& view, int depth)
    {
        const Rect frame = view.frame();
        if (depth == 0 || dynamic_cast<const Control*>(&view) || view.subviews().empty())
            return frame;
        std::optional<Rect> content;
        for (const auto& subview : view.subviews()) {
            if (subview->isHidden() || subview->alpha() < kInvisibleAlpha)
                continue;
            const Rect inside = view.convertRectToView(readingFrame(*subview, depth - 1), view.superview().get());
            content = content ? content->united(inside) : inside;
        }
        return content ? *content : frame;
    }

    static bool isContainer(AccessibleRole role) { return role == AccessibleRole::Menu || role == AccessibleRole::List; }

    // The view's own node (or nodes), by its kind; and whether its subviews come next.
    Next addOwn(View& view, const std::optional<Accessibility>& marked, const Place& place, bool insideControl)
    {
        if (dynamic_cast<WebViewWebKit*>(&view)) {
            if (!place.shown.isEmpty())
                add(view, NodeRole::WebPane, place.shown, marked);
            return Next::Nothing;
        }
        // A grip takes no touches of its own (the bar under it does), but takes the keys.
        if (marked && marked->arrowDragStep > 0) {
            if (place.onScreen)
                addGrip(view, *marked, place.shown);
            return Next::Nothing;
        }
        if (marked && marked->role != AccessibleRole::Automatic && !isContainer(marked->role)) {
            if (place.usable)
                addMarked(view, *marked, place.shown);
            return Next::SubviewsOfControl;
        }
        if (auto* control = dynamic_cast<Control*>(&view)) {
            if (place.usable)
                addControl(*control, marked, place);
            return dynamic_cast<TextField*>(control) || dynamic_cast<SegmentedControl*>(control) || dynamic_cast<Switch*>(control)
                ? Next::Nothing
                : Next::SubviewsOfControl;
        }
        if (auto* search = dynamic_cast<SearchBar*>(&view)) {
            if (place.usable) {
                auto& node = add(view, NodeRole::SearchField, place.shown, marked);
                nameIfNone(node, search->placeholder());
            }
            return Next::Nothing;
        }
        if (auto* text = dynamic_cast<TextView*>(&view)) {
            if (place.usable && text->isEditable())
                add(view, NodeRole::TextView, place.shown, marked);
            else if (place.onScreen && !text->text().empty() && !insideControl)
                addLabel(view, text->text(), place.shown);
            return Next::Nothing;
        }
        if (auto* label = dynamic_cast<Label*>(&view)) {
            if (place.onScreen && !insideControl && isWords(label->text()))
                addLabel(view, label->text(), place.shown);
            return Next::Nothing;
        }
        if (auto* bar = dynamic_cast<Toolbar*>(&view); bar && view.isUserInteractionEnabled())
            addBarItems(*bar, place.room);
        return Next::Subviews;
    }

    void addControl(Control& control, const std::optional<Accessibility>& marked, const Place& place)
    {
        if (auto* field = dynamic_cast<TextField*>(&control)) {
            auto& node = add(control, NodeRole::TextField, place.shown, marked);
            node.enabled = field->isEnabled();
            nameIfNone(node, field->placeholder());
        } else if (auto* segments = dynamic_cast<SegmentedControl*>(&control)) {
            addSegments(*segments, place.frame, place.room, marked);
        } else if (auto* toggle = dynamic_cast<Switch*>(&control)) {
            auto& node = add(control, NodeRole::Switch, place.shown, marked);
            node.enabled = toggle->isEnabled();
            node.checked = toggle->isOn();
        } else {
            auto& node = add(control, NodeRole::Button, place.shown, marked);
            node.enabled = control.isEnabled() && !(marked && marked->unavailable);
            node.selected = control.isSelected();
            if (auto* button = dynamic_cast<Button*>(&control); button && isWords(button->currentTitle().value_or("")))
                nameIfNone(node, *button->currentTitle());
        }
    }

    AccessibleNode& add(View& view, NodeRole role, const Rect& shown, const std::optional<Accessibility>& marked)
    {
        AccessibleNode node;
        node.role = role;
        node.view = std::static_pointer_cast<View>(view.shared_from_this());
        node.frame = shown;
        if (marked) {
            node.name = marked->name;
            if (auto source = marked->labelledBy.lock()) {
                const std::string words = wordsOf(*source);
                if (!words.empty())
                    node.name = node.name.empty() ? words : node.name + ": " + words;
            }
            node.description = marked->description;
            node.holdOpensMenu = marked->holdOpensMenu;
        }
        node.group = m_group;
        node.keyShortcut = keyShortcutOf(view);
        nameIfNone(node, toolTipOf(view));
        m_nodes.push_back(std::move(node));
        return m_nodes.back();
    }

    void addMarked(View& view, const Accessibility& marked, const Rect& shown)
    {
        NodeRole role = NodeRole::Button;
        switch (marked.role) {
        case AccessibleRole::ToggleButton:
            role = NodeRole::ToggleButton;
            break;
        case AccessibleRole::MenuItem:
            role = NodeRole::MenuItem;
            break;
        case AccessibleRole::ListItem:
            role = NodeRole::ListItem;
            break;
        case AccessibleRole::Alert:
            role = NodeRole::Alert;
            break;
        default:
            break;
        }
        auto& node = add(view, role, shown, marked);
        if (auto* control = dynamic_cast<Control*>(&view)) {
            node.enabled = control->isEnabled() && !marked.unavailable;
            node.selected = control->isSelected();
            if (auto* button = dynamic_cast<Button*>(control); button && isWords(button->currentTitle().value_or("")))
                nameIfNone(node, *button->currentTitle());
        }
        // An alert is announced, not visited.
        node.focusable = role != NodeRole::Alert;
    }

    // A grip is a thin line: its node stands as tall as a finger around it, where a drag
    // from its middle starts.
    void addGrip(View& view, const Accessibility& marked, const Rect& shown)
    {
        constexpr double kFingerHeight = 24;
        const double grow = std::max(0.0, (kFingerHeight - shown.height()) / 2);
        auto& node = add(view, NodeRole::Grip, Rect(shown.minX(), shown.minY() - grow, shown.width(), shown.height() + 2 * grow), marked);
        node.arrowDragStep = marked.arrowDragStep;
    }

    void addLabel(View& view, const std::string& text, const Rect& shown)
    {
        auto& node = add(view, NodeRole::Label, shown, std::nullopt);
        node.name = text;
        node.focusable = false;
    }

    void addSegments(SegmentedControl& segments, const Rect& frame, const Rect& room, const std::optional<Accessibility>& marked)
    {
        const std::size_t count = segments.numberOfSegments();
        if (count == 0)
            return;
        const double width = frame.width() / double(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Rect segment(frame.minX() + width * double(i), frame.minY(), width, frame.height());
            const Rect shown = segment.intersection(room);
            if (shown.isEmpty() || shown.width() * 2 < segment.width() || shown.height() * 2 < segment.height())
                continue;
            auto& node = add(segments, segments.isMomentary() ? NodeRole::Button : NodeRole::Tab, shown, std::nullopt);
            node.segment = int(i);
            node.name = segments.titleForSegment(i);
            if (marked && i < marked->segmentNames.size() && !marked->segmentNames[i].empty())
                node.name = marked->segmentNames[i];
            // Tabs are read in their tab list, which has the control's name; buttons say it
            // themselves.
            if (!segments.isMomentary())
                node.group = AccessibleGroup { GroupRole::TabList, node.view, marked ? marked->name : std::string() };
            else if (marked && !marked->name.empty())
                node.description = marked->name;
            node.enabled = segments.isEnabled() && segments.isEnabledForSegment(i);
            node.selected = segments.selectedSegmentIndex() == int(i);
        }
    }

    void addBarItems(Toolbar& bar, const Rect& room)
    {
        for (const auto& item : bar.items()) {
            if (item->isSpace() || item->customView())
                continue;
            const Rect place = item->frameInView(nullptr);
            const Rect shown = place.intersection(room);
            if (shown.isEmpty() || shown.width() * 2 < place.width() || shown.height() * 2 < place.height())
                continue;
            AccessibleNode node;
            node.role = NodeRole::Button;
            node.view = std::static_pointer_cast<View>(bar.shared_from_this());
            node.item = item;
            node.frame = shown;
            node.enabled = item->isEnabled();
            node.group = m_group;
            node.name = item->title();
            if (node.name.empty() && item->systemItem())
                node.name = systemItemName(*item->systemItem());
            m_nodes.push_back(std::move(node));
        }
    }

    static void nameIfNone(AccessibleNode& node, const std::string& name)
    {
        if (node.name.empty())
            node.name = name;
    }

    Window& m_window;
    std::vector<AccessibleNode> m_nodes;
    // The menu or list the walk is in.
    std::optional<AccessibleGroup> m_group;
};

}

std::pair<const void*, int> AccessibleNode::identity() const
{
    if (auto bar = item.lock())
        return { bar.get(), -1 };
    return { view.lock().get(), segment };
}

bool isWords(const std::string& title)
{
    int letters = 0;
    for (unsigned char ch : title)
        letters += std::isalpha(ch) || ch >= 0x80;
    return letters >= 2;
}

namespace {

// Whether another view lies over the node where a tap on it goes (the launcher over a
// pane's bar): a person can neither see nor reach it there. The pages are the engine's,
// which passes them over itself while they cannot take the keyboard; a pop-up message
// passing over a control leaves it where it is.
bool isCovered(Window& window, const AccessibleNode& node)
{
    auto own = node.view.lock();
    if (!own || node.role == NodeRole::WebPane)
        return false;
    auto hit = window.hitTest({ node.frame.midX(), node.frame.midY() }, nullptr);
    if (!hit || hit == own || hit->isDescendantOfView(own.get()) || own->isDescendantOfView(hit.get()))
        return false;
    for (auto over = hit; over; over = over->superview()) {
        const auto marked = accessibilityOf(*over);
        if (marked && marked->role == AccessibleRole::Alert)
            return false;
    }
    return true;
}

}

std::vector<AccessibleNode> accessibleNodes(Window& window, std::vector<std::pair<const void*, int>>* covered)
{
    auto nodes = Walk(window).run();
    std::erase_if(nodes, [&](const AccessibleNode& node) {
        if (!isCovered(window, node))
            return false;
        if (covered)
            covered->push_back(node.identity());
        return true;
    });
    return nodes;
}

}
