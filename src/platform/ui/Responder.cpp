/*
 * Default touch and action methods pass everything along nextResponder until the chain ends. One
 * process-wide weak slot holds the first responder. Taking the role first asks the current holder
 * to resign, and a refusal blocks the request. Keyboard will-show and will-hide are posted around
 * the change, except that will-hide is skipped when one keyboard user hands over to another.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/KeyboardNotifications.h"

namespace platform {

namespace {
// The UI model lives on the main thread, so one slot serves the whole process.
std::weak_ptr<Responder> s_firstResponder;
// Set while one keyboard user hands the role straight to another: the keyboard stays up.
bool s_handingOverKeyboard = false;
// Counts granted requests, repeats by the current holder included.
std::uint64_t s_grantedRequests = 0;
}

Responder::~Responder() = default;

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

bool Responder::canPerformAction_withSender(const std::string& action, Responder* sender)
{
    if (auto next = nextResponder())
        return next->canPerformAction_withSender(action, sender);
    // At the end of the chain no one can perform the action.
    return false;
}

bool Responder::performAction(const std::string& action, Responder* sender)
{
    if (auto next = nextResponder())
        return next->performAction(action, sender);
    return false;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    // Weak, so a destroyed responder simply leaves no first responder.
    return s_firstResponder.lock();
}

bool Responder::isFirstResponder() const
{
    return s_firstResponder.lock().get() == this;
}

std::uint64_t Responder::grantedFirstResponderRequests()
{
    return s_grantedRequests;
}

bool Responder::becomeFirstResponder()
{
    // A repeat request is counted, but the hook and keyboard notification are not sent again.
    if (isFirstResponder()) {
        ++s_grantedRequests;
        return true;
    }
    if (!canBecomeFirstResponder())
        return false;
    if (auto current = firstResponder()) {
        // The flag tells the old responder's resign whether the newcomer keeps the keyboard up; it
        // is reset whatever the outcome.
        s_handingOverKeyboard = usesKeyboard();
        bool resigned = current->resignFirstResponder();
        s_handingOverKeyboard = false;
        // If the holder refuses to resign, the request fails and the slot keeps the holder.
        if (!resigned)
            return false;
    }
    // weak_from_this is empty unless the responder is owned by a shared_ptr, in which case no
    // first responder would be recorded.
    s_firstResponder = weak_from_this();
    ++s_grantedRequests;
    didBecomeFirstResponder();
    if (usesKeyboard())
        KeyboardNotifications::postWillShow();
    return true;
}

bool Responder::resignFirstResponder()
{
    // A responder that does not hold the role resigns trivially.
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    s_firstResponder.reset();
    didResignFirstResponder();
    if (usesKeyboard() && !s_handingOverKeyboard)
        KeyboardNotifications::postWillHide();
    return true;
}

}
