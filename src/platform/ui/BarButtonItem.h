#pragma once

// BarButtonItem: one item of a toolbar: a title, an image, a system item, a custom view
// or a space. Once on a toolbar it can say where it is, which is what an action sheet or
// popover shown from it needs.

#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;
class Toolbar;
class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style = BarButtonItemStyle::Bordered);
    static std::shared_ptr<BarButtonItem> withImage(
        std::shared_ptr<const Image> image, BarButtonItemStyle style = BarButtonItemStyle::Plain);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image) { m_image = std::move(image); }
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style) { m_style = style; }
    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    // 0 means the natural width (fixed spaces use it as their width).
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    bool isFlexibleSpace() const { return m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    bool isSpace() const { return isFlexibleSpace() || m_systemItem == BarButtonSystemItem::FixedSpace; }

    // The target is held weakly; `name` is the action's name for the interface builder.
    void setAction(std::weak_ptr<const void> target, std::string name, Action action);
    const std::string& actionName() const { return m_actionName; }
    // A tap on the item: runs the action when enabled and the target lives.
    bool press();

    std::shared_ptr<Toolbar> toolbar() const { return m_toolbar.lock(); }
    void setToolbar(const std::shared_ptr<Toolbar>& toolbar) { m_toolbar = toolbar; }
    // The item's frame in its toolbar, or an empty rectangle off a toolbar.
    Rect frame() const;
    // The same in another view's coordinates (null: the window).
    Rect frameInView(const View* view) const;

private:
    std::string m_title;
    std::shared_ptr<const Image> m_image;
    BarButtonItemStyle m_style { BarButtonItemStyle::Plain };
    std::optional<BarButtonSystemItem> m_systemItem;
    std::shared_ptr<View> m_customView;
    bool m_enabled { true };
    long m_tag { 0 };
    double m_width { 0 };
    std::weak_ptr<const void> m_target;
    bool m_weakTarget { false };
    std::string m_actionName;
    Action m_action;
    std::weak_ptr<Toolbar> m_toolbar;
};

}
