#pragma once

// The main screen: its bounds in points (portrait, as the platform reports them), its
// scale, and the same bounds turned for the current interface orientation.

#include "platform/graphics/Geometry.h"
#include "platform/ui/Device.h"

namespace platform {

class Screen {
public:
    static Screen& main();

    // 768 x 1024 on a tablet, 320 x 480 on a phone, unless set.
    Rect bounds() const;
    void setBounds(const Rect& bounds) { m_bounds = bounds; }
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }
    // The turned screen (see boundsForOrientation) minus the status bar (20 points at its
    // top) when it shows.
    Rect applicationFrame() const;
    // The bounds with width and height swapped in landscape.
    Rect boundsForOrientation() const;

    UserInterfaceIdiom idiom() const { return Device::current().userInterfaceIdiom(); }
    InterfaceOrientation orientation() const { return Device::current().orientation(); }

    // Back to the device's default bounds and a scale of 1.
    void reset();

private:
    Rect m_bounds;
    double m_scale { 1 };
};

}
