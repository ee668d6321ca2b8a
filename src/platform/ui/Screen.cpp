/*
 * One static screen whose bounds default by idiom unless set; the oriented bounds and application
 * frame are derived from them on each call.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace platform {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const
{
    if (!m_bounds.isEmpty())
        return m_bounds;
    // An empty stored rect means unset, so setBounds with an empty rect also restores the default.
    return idiom() == UserInterfaceIdiom::Pad ? Rect(0, 0, 768, 1024) : Rect(0, 0, 320, 480);
}

Rect Screen::boundsForOrientation() const
{
    Rect b = bounds();
    if (isLandscape(orientation()))
        return Rect(0, 0, b.height(), b.width());
    return b;
}

Rect Screen::applicationFrame() const
{
    Rect b = boundsForOrientation();
    if (Application::shared().isStatusBarHidden())
        return b;
    // For example, a portrait phone gives 0, 20, 320, 460.
    return Rect(0, 20, b.width(), b.height() - 20);
}

void Screen::reset()
{
    m_bounds = Rect();
    m_scale = 1;
}

}
