/*
 * Keeps one process-wide registry of typed keyboard observers, along with the visible and
 * screen-room flags, and posts the will-show and will-hide notifications from it. postWillShow and
 * postWillHide set the visible flag first. They then build one notification whose frames slide
 * between the shown frame and that same rect pushed down by its own height. The notification goes
 * to the default notification centre as a dictionary and afterwards to the typed observers. The
 * shown frame is worked out from the main screen on every post, so both frames follow the current
 * orientation.
 */
#include "platform/ui/KeyboardNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include <map>

namespace platform {

namespace {

// Tokens start at 1 and only grow, so a removed token is never handed out again; the map iterates
// in ascending token order, which is the order observers were added.
struct Registry {
    std::map<KeyboardNotifications::Token, KeyboardNotifications::Observer> observers;
    KeyboardNotifications::Token next { 1 };
    bool visible { false };
    bool takesScreenRoom { true };
};

Registry& registry()
{
    // Function-local static, built on first use and shared by every static method here.
    static Registry instance;
    return instance;
}

Value frameValue(const Rect& r)
{
    // Stored as x, y, width, height, the layout frameFromValue reads back.
    return Array { r.origin.x, r.origin.y, r.size.width, r.size.height };
}

void post(const char* name, Rect begin, Rect end)
{
    KeyboardNotification note;
    note.name = name;
    note.beginFrame = begin;
    note.endFrame = end;
    note.userInfo[kKeyboardFrameBeginUserInfoKey] = frameValue(begin);
    note.userInfo[kKeyboardFrameEndUserInfoKey] = frameValue(end);
    // The duration is the struct's default, since nothing here sets another.
    note.userInfo[kKeyboardAnimationDurationUserInfoKey] = note.animationDuration;
    NotificationCenter::defaultCenter().post(name, nullptr, note.userInfo);
    // Observers may remove themselves while they are told.
    auto observers = registry().observers;
    for (auto& [token, observer] : observers) {
        // The loop walks the copy, and each token is checked again so an observer removed by an
        // earlier one in this round is skipped; observers added during the round are not in the
        // copy and are not told this time.
        if (registry().observers.count(token))
            observer(note);
    }
}

Rect hiddenFrame()
{
    Rect shown = KeyboardNotifications::shownFrame();
    // Example: a shown frame at y = H−216 with height 216 gives a hidden frame at y = H, just
    // below the screen's bottom edge.
    return shown.offsetBy(0, shown.size.height);
}

}

KeyboardNotifications::Token KeyboardNotifications::addObserver(Observer observer)
{
    auto token = registry().next++;
    registry().observers.emplace(token, std::move(observer));
    return token;
}

void KeyboardNotifications::removeObserver(Token token)
{
    registry().observers.erase(token);
}

bool KeyboardNotifications::takesScreenRoom()
{
    return registry().takesScreenRoom;
}

void KeyboardNotifications::setTakesScreenRoom(bool takes)
{
    registry().takesScreenRoom = takes;
}

Rect KeyboardNotifications::shownFrame()
{
    Rect screen = Screen::main().boundsForOrientation();
    bool tablet = Screen::main().idiom() == UserInterfaceIdiom::Pad;
    bool landscape = isLandscape(Screen::main().orientation());
    // Example: a phone in portrait gets 216, so on a screen 480 tall the shown frame is (0, 264,
    // width, 216).
    double height = tablet ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
    return Rect(0, screen.height() - height, screen.width(), height);
}

bool KeyboardNotifications::isVisible()
{
    return registry().visible;
}

void KeyboardNotifications::postWillShow()
{
    // The flag changes before posting, so an observer that asks isVisible sees the new state.
    registry().visible = true;
    post(kKeyboardWillShowNotification, hiddenFrame(), shownFrame());
}

void KeyboardNotifications::postWillHide()
{
    registry().visible = false;
    post(kKeyboardWillHideNotification, shownFrame(), hiddenFrame());
}

Rect KeyboardNotifications::frameFromValue(const Value& value)
{
    // Anything but a four-element array yields a default-constructed Rect.
    if (!value.isArray() || value.asArray().size() != 4)
        return {};
    const auto& a = value.asArray();
    return Rect(a[0].toReal(), a[1].toReal(), a[2].toReal(), a[3].toReal());
}

}
