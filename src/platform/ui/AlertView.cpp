/*
 * Keeps an alert's title, message and buttons, and a process-wide list of the alerts on screen
 * that holds each one until it is dismissed. show adds an alert once and signals ShownPanels.
 * tapButton reports the click and then dismisses, and dismissal tells the delegate before and
 * after the alert leaves the list.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/ShownPanels.h"

#include <algorithm>

namespace platform {

namespace {
std::vector<std::shared_ptr<AlertView>>& shownAlerts()
{
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title)),
      m_message(std::move(message)),
      m_delegate(std::move(delegate))
{
    // A cancel title, when given, becomes button 0 and the other buttons start at 1; without one
    // the cancel index stays -1.
    if (cancelButtonTitle) {
        m_cancelIndex = 0;
        m_buttons.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles)
        m_buttons.push_back(std::move(t));
}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
{
    return std::make_shared<AlertView>(
        std::move(title), std::move(message), std::move(delegate), std::move(cancelButtonTitle), std::move(otherButtonTitles));
}

int AlertView::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    // Appended after the constructor's buttons: with a cancel button and two others, the first
    // added here gets index 3.
    return static_cast<int>(m_buttons.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return {};
    return m_buttons[static_cast<std::size_t>(index)];
}

void AlertView::show()
{
    // A second show while visible neither adds a duplicate entry nor signals again.
    if (m_visible)
        return;
    m_visible = true;
    shownAlerts().push_back(shared_from_this());
    ShownPanels::changed();
}

void AlertView::dismissWithClickedButtonIndex(int index, bool)
{
    if (!m_visible)
        return;
    // Keeps the alert alive through the erase and the did-dismiss call.
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->alertView_willDismissWithButtonIndex(*this, index);
    m_visible = false;
    std::erase(shownAlerts(), self);
    ShownPanels::changed();
    if (auto d = m_delegate.lock())
        d->alertView_didDismissWithButtonIndex(*this, index);
}

void AlertView::tapButton(int index)
{
    // A hidden alert or an index out of range does nothing, and the delegate hears nothing.
    if (!m_visible || index < 0 || index >= static_cast<int>(m_buttons.size()))
        return;
    auto self = shared_from_this();
    if (auto d = m_delegate.lock())
        d->alertView_clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    // Returns a copy, so callers can iterate over it while dismissals change the list.
    return shownAlerts();
}

}
