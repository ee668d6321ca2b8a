#pragma once

// Curtains: the two views the main screen lowers over itself. The tap curtain, clear and
// over everything, is up while a sheet, a picker or the address bar is, and swallows the
// taps meant for what lies under it. The frontal curtain, white, covers the panes while
// their picture slides away or the tool bar is slid down over the documents. Main thread
// only.

#include <memory>

namespace platform {
class View;
}

class Curtains {
public:
    // The interface definition fills them; either may be left out, every use checks.
    struct Views {
        std::shared_ptr<platform::View> frontalCortain;
        std::shared_ptr<platform::View> transparentCortain;
    };
    Views& outletsForBinding() { return m_views; }

    void showCortain();
    void hideCortain();
    void showFrontalWhiteCortain();
    void hideFrontalWhiteCortain();

    bool isTapCurtainShown() const;
    bool isFrontalCurtainShown() const;
    const std::shared_ptr<platform::View>& tapCurtain() const { return m_views.transparentCortain; }
    const std::shared_ptr<platform::View>& frontalCurtain() const { return m_views.frontalCortain; }

private:
    Views m_views;
};
