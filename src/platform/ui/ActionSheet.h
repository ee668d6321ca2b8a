#pragma once

// ActionSheet: a list of choices shown from a rectangle in a view, from a view, or from a
// toolbar item. Buttons keep the order they were added in; the cancel and destructive
// buttons are given by index. A tap on a button tells the delegate the index, then the
// sheet is dismissed with it; a tap outside a sheet dismisses it with the cancel index
// (-1 when there is no cancel button), as a tablet's popover does.

#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ActionSheet;
class BarButtonItem;
class View;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    // Sent once a sheet is about to show, before it is visible.
    virtual void willPresentActionSheet(ActionSheet&) { }
    virtual void actionSheet_clickedButtonAtIndex(ActionSheet&, int) { }
    virtual void actionSheet_willDismissWithButtonIndex(ActionSheet&, int) { }
    virtual void actionSheet_didDismissWithButtonIndex(ActionSheet&, int) { }
    virtual void actionSheetCancel(ActionSheet&) { }
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate);
    static std::shared_ptr<ActionSheet> create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    int addButtonWithTitle(std::string title);
    std::size_t numberOfButtons() const { return m_buttons.size(); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(int index) { m_destructiveIndex = index; }
    ActionSheetStyle style() const { return m_style; }
    void setStyle(ActionSheetStyle style) { m_style = style; }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }

    // Where it was shown from, in the window's coordinates.
    void showFromRect(const Rect& rect, const std::shared_ptr<View>& view, bool animated);
    void showInView(const std::shared_ptr<View>& view);
    void showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated);
    Rect anchorRect() const { return m_anchor; }

    // Views laid under the sheet's title and buttons, the first one lowest (a backdrop). A
    // view with a flexible width or height takes the sheet's width or height where it shows.
    void addSubview(std::shared_ptr<View> view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    bool isVisible() const { return m_visible; }

    void dismissWithClickedButtonIndex(int index, bool animated);
    void tapButton(int index);
    void tapOutside();

    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

private:
    void show(Rect anchor);

    std::string m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::vector<std::string> m_buttons;
    int m_cancelIndex { -1 };
    int m_destructiveIndex { -1 };
    ActionSheetStyle m_style { ActionSheetStyle::Automatic };
    long m_tag { 0 };
    bool m_visible { false };
    Rect m_anchor;
    std::vector<std::shared_ptr<View>> m_subviews;
};

}
