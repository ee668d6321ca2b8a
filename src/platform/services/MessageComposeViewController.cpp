/*
 * Ends a composer at most once, reporting Failed on send (canSendText() is false) and Cancelled on
 * cancel to a delegate that is still alive.
 */
#include "platform/services/MessageComposeViewController.h"

namespace platform {

void MessageComposeViewController::send()
{
    finish(canSendText() ? MessageComposeResult::Sent : MessageComposeResult::Failed);
}

void MessageComposeViewController::cancel()
{
    finish(MessageComposeResult::Cancelled);
}

void MessageComposeViewController::finish(MessageComposeResult result)
{
    if (m_finished)
        return;
    m_finished = true;
    // Keeps this controller alive while the delegate runs, in case the delegate drops the last
    // reference to it.
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->messageComposeViewController_didFinishWithResult(*this, result);
}

}
