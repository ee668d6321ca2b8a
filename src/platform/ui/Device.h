#pragma once

// The device as the interface sees it: the idiom and system version come from
// DeviceInfo (a tablet unless the command line or a test says otherwise); the orientation
// is the one the interface was last rotated to.

#include <string>

namespace platform {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

// The platform's numbering: 1 portrait, 2 portrait upside down, 3 and 4 landscape.
enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeRight || o == InterfaceOrientation::LandscapeLeft;
}
inline bool isPortrait(InterfaceOrientation o)
{
    return !isLandscape(o);
}

class Device {
public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
    std::string systemVersion() const;
    std::string model() const;

    InterfaceOrientation orientation() const { return m_orientation; }
    void setOrientation(InterfaceOrientation orientation) { m_orientation = orientation; }

    // While generating, a change of the device's orientation posts
    // kDeviceOrientationDidChangeNotification (no sender) on the default centre.
    bool isGeneratingDeviceOrientationNotifications() const { return m_orientationNotifications > 0; }
    void beginGeneratingDeviceOrientationNotifications() { ++m_orientationNotifications; }
    void endGeneratingDeviceOrientationNotifications()
    {
        if (m_orientationNotifications > 0)
            --m_orientationNotifications;
    }

    // Back to portrait (the idiom is DeviceInfo's to reset).
    void reset();

private:
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
    int m_orientationNotifications { 0 };
};

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

}
