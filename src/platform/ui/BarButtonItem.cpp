/*
 * Builds bar items through factories that set one kind each (title, image, system item or custom
 * view). An item runs its action only when enabled and its target lives. It finds its frame by
 * asking the toolbar it is attached to, which it holds weakly.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Toolbar.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_title = std::move(title);
    item->m_style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image, BarButtonItemStyle style)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_image = std::move(image);
    item->m_style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_systemItem = systemItem;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_customView = std::move(view);
    return item;
}

void BarButtonItem::setAction(std::weak_ptr<const void> target, std::string name, Action action)
{
    // A target that is live when the action is set is checked on every press. An empty or already
    // expired target means the action runs with no target check.
    m_weakTarget = !target.expired();
    m_target = std::move(target);
    m_actionName = std::move(name);
    m_action = std::move(action);
}

bool BarButtonItem::press()
{
    if (!m_enabled || !m_action || (m_weakTarget && m_target.expired()))
        return false;
    // Holding a strong reference to the item and a copy of the action keeps both alive if the
    // action removes the item or replaces its action.
    auto self = shared_from_this();
    auto action = m_action;
    action(*this);
    return true;
}

Rect BarButtonItem::frame() const
{
    // Once the toolbar is gone the item reports an empty rectangle.
    auto bar = toolbar();
    return bar ? bar->frameForItem(this) : Rect();
}

Rect BarButtonItem::frameInView(const View* view) const
{
    auto bar = toolbar();
    return bar ? bar->convertRectToView(bar->frameForItem(this), view) : Rect();
}

}
