#pragma once

// InterfaceTree: what the main screen's interface definition writes with. It adds views to
// the definition (an outlet of the controller by the view's name, or a control that is no
// outlet), makes the buttons with the desktop icon theme's pictures (a short title where
// the theme has no picture), and connects controls to the controller's actions once every
// outlet is filled.

#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Control.h"
#include "platform/ui/InterfaceBuilder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Button;
class View;
}

namespace mainscreen {

// The screen the definition lays out: its size for the device and orientation.
struct InterfaceLayout {
    static constexpr double kBarHeight = 44;

    double width { 0 };
    double height { 0 };
    bool pad { true };
    bool landscape { false };

    // The panes' area under the main tool bar.
    double rootHeight() const { return height - kBarHeight; }
    // One tool bar button's width and its picture's side.
    double buttonWidth() const { return pad ? 40 : 20; }
    double iconSide() const { return pad ? 22 : 16; }
};

enum class Visibility { Shown, Hidden };

// How a view follows its bar when the screen is wider than the device's: it keeps its
// distance from the right edge, stays in the middle, or stretches with the bar.
void keepAtRight(const std::shared_ptr<platform::View>& view);
void keepCentred(const std::shared_ptr<platform::View>& view);
void stretchWidth(const std::shared_ptr<platform::View>& view);

class InterfaceTree {
public:
    InterfaceTree(platform::InterfaceBuilder& builder, InterfaceLayout layout);

    const InterfaceLayout& layout() const { return m_layout; }

    // A view that fills the controller's outlet of the same name.
    template<typename T>
    std::shared_ptr<T> outlet(const std::string& name, std::shared_ptr<T> view, const std::shared_ptr<platform::View>& parent,
        Visibility visibility = Visibility::Shown)
    {
        place(view, parent, visibility);
        m_builder.add(name, platform::InterfaceObject { view, nullptr });
        m_outlets.push_back(name);
        m_names[view.get()] = name;
        return view;
    }

    // A view of the definition that is no outlet.
    template<typename T>
    std::shared_ptr<T> plain(
        std::shared_ptr<T> view, const std::shared_ptr<platform::View>& parent, Visibility visibility = Visibility::Shown)
    {
        place(view, parent, visibility);
        std::string name = "#" + std::to_string(++m_unnamed);
        m_builder.add(name, platform::InterfaceObject { view, nullptr });
        m_names[view.get()] = name;
        return view;
    }

    // Sends the owner's action when the control reports the events.
    void connect(const std::shared_ptr<platform::Control>& control, const std::string& action,
        unsigned events = platform::ControlEventTouchUpInside);

    // A custom button showing the theme's icon in `tint`, or the title without one.
    std::shared_ptr<platform::Button> iconButton(
        platform::Rect frame, const std::string& icon, const std::string& title, const platform::Color& tint) const;
    std::shared_ptr<platform::Button> titleButton(platform::Rect frame, const std::string& title, const platform::Color& tint) const;

    // Fills the outlets, then connects the actions: a misspelt name fails the load.
    platform::Result<void> finish();

private:
    void place(const std::shared_ptr<platform::View>& view, const std::shared_ptr<platform::View>& parent, Visibility visibility);

    struct Connection {
        std::weak_ptr<platform::Control> control;
        std::string action;
        unsigned events;
    };

    platform::InterfaceBuilder& m_builder;
    InterfaceLayout m_layout;
    std::vector<std::string> m_outlets;
    std::vector<Connection> m_connections;
    std::map<const platform::View*, std::string> m_names;
    int m_unnamed { 0 };
};

// The colours of the main screen's bars and of the pictures on them.
namespace palette {
platform::Color onDark();
platform::Color onLight();
platform::Color paper();
platform::Color paneBar();
}

}
