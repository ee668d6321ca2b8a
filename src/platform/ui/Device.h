#pragma once

// The device the program believes it runs on: a tablet by default (the desktop window is
// tablet-sized), or a phone when a test or the command line says so; its system version;
// and the orientation the interface was last rotated to.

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
inline bool isPortrait(InterfaceOrientation o) { return !isLandscape(o); }

class Device {
public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }
    const std::string& systemVersion() const { return m_systemVersion; }
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }
    const std::string& model() const { return m_model; }

    InterfaceOrientation orientation() const { return m_orientation; }
    void setOrientation(InterfaceOrientation orientation) { m_orientation = orientation; }

    // Back to a tablet in portrait with the default system version.
    void reset();

private:
    UserInterfaceIdiom m_idiom { UserInterfaceIdiom::Pad };
    std::string m_systemVersion { "5.1" };
    std::string m_model { "iPad" };
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
};

}
