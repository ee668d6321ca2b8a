/*
 * Holds an action sheet's buttons, anchor and backdrop views, plus a process-wide list of the
 * sheets on screen that keeps each one alive until it is dismissed. Each show variant turns its
 * source into a window rectangle and goes through show, which tells the delegate, marks the sheet
 * visible, adds it to the list and signals ShownPanels. tapButton and tapOutside end in
 * dismissWithClickedButtonIndex, which tells the delegate both before and after the sheet leaves
 * the list.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ShownPanels.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

namespace {
std::vector<std::shared_ptr<ActionSheet>>& shown()
{
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}
}

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate)
    : m_title(std::move(title)),
      m_delegate(std::move(delegate))
{
}

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate)
{
    return std::make_shared<ActionSheet>(std::move(title), std::move(delegate));
}

int ActionSheet::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    // The new button's index: the first button added gets 0.
    return static_cast<int>(m_buttons.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return {};
    return m_buttons[static_cast<std::size_t>(index)];
}

void ActionSheet::show(Rect anchor)
{
    // The anchor changes even on a sheet that is already visible, so a second show moves it
    // without a second willPresent.
    m_anchor = anchor;
    if (m_visible)
        return;
    // Keeps the sheet alive while the delegate runs.
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->willPresentActionSheet(*this);
    m_visible = true;
    shown().push_back(shared_from_this());
    ShownPanels::changed();
}

void ActionSheet::addSubview(std::shared_ptr<View> view)
{
    if (!view)
        return;
    // Adding a view that is already present moves it to the top instead of holding it twice.
    std::erase(m_subviews, view);
    m_subviews.push_back(std::move(view));
}

void ActionSheet::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    auto found = std::find(m_subviews.begin(), m_subviews.end(), view);
    // Moves the view to the front and shifts the ones before it up one place: [a,b,c] with c gives
    // [c,a,b].
    if (found != m_subviews.end())
        std::rotate(m_subviews.begin(), found, found + 1);
}

void ActionSheet::showFromRect(const Rect& rect, const std::shared_ptr<View>& view, bool)
{
    // With no view, the rectangle is taken as already being in window coordinates.
    show(view ? view->convertRectToView(rect, nullptr) : rect);
}

void ActionSheet::showInView(const std::shared_ptr<View>& view)
{
    // Shown in a view rather than from a place in it: the sheet points at the view's middle.
    // Pointing at the whole view would put the sheet beside it, off a view that fills the
    // screen.
    if (!view) {
        show(Rect());
        return;
    }
    const Rect whole = view->convertRectToView(view->bounds(), nullptr);
    // For example, a view covering 0,0,100,200 in the window gives an anchor of 50,100,1,1.
    show(Rect(whole.midX(), whole.midY(), 1, 1));
}

void ActionSheet::showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool)
{
    show(item ? item->frameInView(nullptr) : Rect());
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool)
{
    if (!m_visible)
        return;
    // Holds the sheet so that erasing it from the list cannot destroy it before the did-dismiss
    // call.
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->actionSheet_willDismissWithButtonIndex(*this, index);
    m_visible = false;
    std::erase(shown(), self);
    ShownPanels::changed();
    // The delegate is locked again, since it may have gone during the will-dismiss call.
    if (auto d = m_delegate.lock())
        d->actionSheet_didDismissWithButtonIndex(*this, index);
}

void ActionSheet::tapButton(int index)
{
    if (!m_visible || index < 0 || index >= static_cast<int>(m_buttons.size()))
        return;
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->actionSheet_clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::tapOutside()
{
    if (!m_visible)
        return;
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->actionSheet_clickedButtonAtIndex(*this, m_cancelIndex);
    // With no cancel button this reports and dismisses with -1.
    dismissWithClickedButtonIndex(m_cancelIndex, true);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets()
{
    return shown();
}

}
