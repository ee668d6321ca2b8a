#pragma once

// NavigationItem: what a navigation bar shows while its controller is on top of the
// stack: a title (the controller's own title when it has none) and the buttons on the
// left and right. Without a left button the bar offers the way back, titled by the back
// item of the controller below, or by that controller's title.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class BarButtonItem;

class NavigationItem {
public:
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title)
    {
        m_title = std::move(title);
        changed();
    }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
    {
        m_back = std::move(item);
        changed();
    }
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides)
    {
        m_hidesBackButton = hides;
        changed();
    }

    // The bar that shows the item listens for its changes.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }
    // The owning controller's title changed.
    void titleChanged() { changed(); }

private:
    void changed()
    {
        if (m_changeHandler)
            m_changeHandler();
    }

    std::optional<std::string> m_title;
    std::shared_ptr<BarButtonItem> m_left;
    std::shared_ptr<BarButtonItem> m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBackButton { false };
    std::function<void()> m_changeHandler;
};

}
