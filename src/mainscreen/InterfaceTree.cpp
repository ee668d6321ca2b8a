/*
 * Holds the main screen's interface definition while it is written, then wires it up in finish().
 * outlet() and plain() attach each view to its parent, register it with the builder under a name
 * and record that name by view pointer. connect() only queues an action, so the order of calls is:
 * every view first, then finish(). finish() fills the outlets, resolves each queued control to its
 * recorded name to connect it, gives the control a tooltip when it has none, and names every
 * registered view for the screen reader. Buttons prefer a theme icon sized by the layout and fall
 * back to a bold title.
 */
#include "mainscreen/InterfaceTree.h"

#include "mainscreen/InterfaceAccessibleNames.h"
#include "mainscreen/InterfaceToolTips.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/IconTheme.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ToolTip.h"

using namespace platform;

namespace mainscreen {

namespace palette {
Color onDark()
{
    return Color::rgb(0.96, 0.96, 0.97);
}
Color onLight()
{
    return Color::rgb(0.20, 0.22, 0.25);
}
Color paper()
{
    return Color::rgb(0.97, 0.96, 0.92);
}
Color paneBar()
{
    return Color::rgb(0.86, 0.88, 0.91);
}
}

void keepAtRight(const std::shared_ptr<View>& view)
{
    view->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
}

void keepCentred(const std::shared_ptr<View>& view)
{
    view->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin);
}

void stretchWidth(const std::shared_ptr<View>& view)
{
    view->setAutoresizingMask(AutoresizingFlexibleWidth);
}

InterfaceTree::InterfaceTree(InterfaceBuilder& builder, InterfaceLayout layout) : m_builder(builder), m_layout(layout)
{
}

// Visibility is applied before attaching. A null parent leaves the view unattached, as for a
// top-level view.
void InterfaceTree::place(const std::shared_ptr<View>& view, const std::shared_ptr<View>& parent, Visibility visibility)
{
    view->setHidden(visibility == Visibility::Hidden);
    if (parent)
        parent->addSubview(view);
}

void InterfaceTree::connect(const std::shared_ptr<Control>& control, const std::string& action, unsigned events)
{
    // The control is held weakly and only resolved in finish(), so the control may still be
    // registered after it is connected.
    m_connections.push_back({ control, action, events });
}

std::shared_ptr<Button> InterfaceTree::iconButton(Rect frame, const std::string& icon, const std::string& title, const Color& tint) const
{
    double side = m_layout.iconSide();
    // When the theme has no picture for `icon`, the button falls back to titleButton with `title`
    // in the same tint.
    if (auto picture = IconTheme::image(icon, Size { side, side }, tint)) {
        auto button = Button::create(ButtonType::Custom, frame);
        button->setImage(picture, ControlStateNormal);
        button->setShowsTouchWhenHighlighted(true);
        return button;
    }
    return titleButton(frame, title, tint);
}

std::shared_ptr<Button> InterfaceTree::titleButton(Rect frame, const std::string& title, const Color& tint) const
{
    auto button = Button::create(ButtonType::Custom, frame);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(tint, ControlStateNormal);
    // Bold 14 on a pad layout, 11 otherwise.
    button->titleLabel()->setFont(Font::boldSystemFont(m_layout.pad ? 14 : 11));
    button->setShowsTouchWhenHighlighted(true);
    return button;
}

Result<void> InterfaceTree::finish()
{
    // Each name is both the object's name and the owner's outlet name; TRY stops at the first
    // failure and returns its error.
    for (const auto& name : m_outlets)
        TRY(m_builder.connectOutlet(InterfaceBuilder::kOwner, name, name));
    for (const auto& connection : m_connections) {
        auto control = connection.control.lock();
        // A control that has expired, or that was never added through outlet() or plain(), has no
        // name and fails the whole load with an error naming the action.
        auto named = control ? m_names.find(control.get()) : m_names.end();
        if (named == m_names.end())
            return Error::withDescription("The control for \"" + connection.action + "\" is not part of the interface");
        TRY(m_builder.connectAction(named->second, connection.events, InterfaceBuilder::kOwner, connection.action));
        // A tooltip already set on the control is kept, and toolTipFor can return empty words.
        if (toolTipOf(*control).empty())
            setToolTip(*control, toolTipFor(named->second, connection.action));
    }
    // Resolves another view by its builder name, so naming can refer to related views.
    const auto outletView = [this](const std::string& name) { return m_builder.object(name).as<View>(); };
    // Covers every registered view, the "#n" names of plain views as well as outlets.
    for (const auto& [view, name] : m_names)
        nameForScreenReader(name, *view, outletView);
    return {};
}

}
