/*
 * Turns GDK key events into key names and modifier bits, and picks out the window's own shortcuts
 * from a press. Both readers lower the keyval before naming it, so Shift+Q and q share the name
 * "q", with Shift kept only in the modifier bits.
 */
#include "platform/gtk/KeyCommandInput.h"

#include "platform/ui/KeyCommand.h"

namespace platform::gtk {

std::optional<KeyPress> keyPressOf(GdkEvent* event)
{
    // A modifier key pressed on its own gives nothing, so holding Control alone never reaches the
    // key commands as a key.
    if (gdk_event_get_event_type(event) != GDK_KEY_PRESS || gdk_key_event_is_modifier(event))
        return std::nullopt;
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(gdk_key_event_get_keyval(event)));
    if (!name)
        return std::nullopt;
    // Only Control, Alt and Shift are carried over; Super and any other state bits are dropped, so
    // Super+F11 still reads as a bare F11.
    const auto state = gdk_event_get_modifier_state(event);
    unsigned modifiers = KeyModifierNone;
    if (state & GDK_CONTROL_MASK)
        modifiers |= KeyModifierControl;
    if (state & GDK_ALT_MASK)
        modifiers |= KeyModifierAlt;
    if (state & GDK_SHIFT_MASK)
        modifiers |= KeyModifierShift;
    return KeyPress { name, modifiers };
}

std::optional<std::string> keyReleaseOf(GdkEvent* event)
{
    if (gdk_event_get_event_type(event) != GDK_KEY_RELEASE || gdk_key_event_is_modifier(event))
        return std::nullopt;
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(gdk_key_event_get_keyval(event)));
    if (!name)
        return std::nullopt;
    return std::string(name);
}

std::optional<WindowShortcut> windowShortcutFor(const KeyPress& press)
{
    // The modifiers must match exactly, so Control+Shift+Q is not Quit and Shift+F11 is not full
    // screen.
    if (press.key == "F11" && press.modifiers == KeyModifierNone)
        return WindowShortcut::FullScreen;
    if (press.key == "q" && press.modifiers == KeyModifierControl)
        return WindowShortcut::Quit;
    return std::nullopt;
}

}
