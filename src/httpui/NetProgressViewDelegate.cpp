/*
 * Passes a request's progress fraction to a weakly held progress bar, answering only that message
 * while the bar exists.
 */
#include "httpui/NetProgressViewDelegate.h"

#include "platform/ui/ProgressView.h"

NetProgressViewDelegate::NetProgressViewDelegate(std::weak_ptr<platform::ProgressView> view) : m_view(std::move(view))
{
}

bool NetProgressViewDelegate::respondsTo(Message message) const
{
    return message == Message::SetProgress && !m_view.expired();
}

void NetProgressViewDelegate::setProgress(float progress)
{
    // The bar can vanish after respondsTo, so it is checked again here.
    if (auto view = m_view.lock())
        view->setProgress(progress);
}
