#pragma once

// Responder: anything that can receive touches and become the first responder. Touches
// that a responder does not handle travel up the chain (a view, its controller, its
// superview, ... the window, the application). There is one first responder per process;
// text inputs raise and lower the keyboard as they take and give up that role.

#include "platform/ui/Touch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Event;

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // The defaults hand the touches to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<Responder> firstResponder();
    // How many times a responder asked for the keyboard and had it (the one that already had
    // it too): a command that sent the keyboard somewhere is told from one that left it.
    static std::uint64_t grantedFirstResponderRequests();

    // Edit-menu actions ("copy:", "SAY" items' actions, ...): the defaults ask the next
    // responder, so a responder that handles an action overrides both.
    virtual bool canPerformAction_withSender(const std::string& action, Responder* sender);
    virtual bool performAction(const std::string& action, Responder* sender);

    // Whether this responder brings up the on-screen keyboard while it is first responder.
    virtual bool usesKeyboard() const { return false; }

    template<typename T>
    std::shared_ptr<T> sharedAs()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template<typename T>
    std::shared_ptr<const T> sharedAs() const
    {
        return std::dynamic_pointer_cast<const T>(shared_from_this());
    }

protected:
    // Told after the role changed hands.
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }
};

}
