#pragma once

// The main tool bar's slide that uncovers the document area under the panes, the side
// toolbar with the panes' text zoom that comes in for a while, the launcher's maximized
// layout, and the banner's shape as the screen turns. What it needs of the rest of the
// screen comes through ToolBarSlidesHost. Main thread only.

#include <memory>

class Launcher;

namespace platform {
class AdBanner;
class Toolbar;
class View;
enum class InterfaceOrientation;
}

class ToolBarSlidesHost {
public:
    virtual ~ToolBarSlidesHost() = default;

    virtual std::shared_ptr<platform::View> mainView() = 0;
    virtual std::shared_ptr<platform::View> panesArea() = 0;
    virtual std::shared_ptr<platform::View> frontalCurtain() = 0;
    virtual std::shared_ptr<platform::AdBanner> banner() = 0;
    virtual void setDocumentsVisible(bool visible) = 0;
    virtual Launcher& launcher() = 0;
};

class ToolBarSlides {
public:
    explicit ToolBarSlides(std::unique_ptr<ToolBarSlidesHost> host);
    ~ToolBarSlides();
    ToolBarSlides(const ToolBarSlides&) = delete;
    ToolBarSlides& operator=(const ToolBarSlides&) = delete;

    void slideMainToolBar();
    // In for a while; shown again while it is out, it stays its whole while from then.
    void showLateralToolBar();
    void hideLateralToolBar();
    // The launcher's maximized layout shows the whole panel, its bottom on the screen's
    // bottom; the second press brings it back to where it stood.
    void maximizeMinimizeLauncher();
    // The same switch under its second name (nothing sends it).
    void maximizeMinimizeLauncher2() { maximizeMinimizeLauncher(); }
    void willRotateTo(platform::InterfaceOrientation orientation);
    // Negative while the next slide uncovers the documents.
    int slideDirection() const { return m_slideDirection; }

    // The side toolbar, parked off the left edge while it is not in.
    const std::shared_ptr<platform::View>& lateralToolbar() const { return m_lateralToolbar; }
    std::shared_ptr<platform::View>& outletsForBinding() { return m_lateralToolbar; }
    // The main tool bar over the panes, which the slide moves.
    const std::shared_ptr<platform::Toolbar>& mainToolBar() const { return m_mainToolBar; }
    std::shared_ptr<platform::Toolbar>& mainToolBarForBinding() { return m_mainToolBar; }

private:
    std::unique_ptr<ToolBarSlidesHost> m_host;
    std::shared_ptr<platform::View> m_lateralToolbar;
    std::shared_ptr<platform::Toolbar> m_mainToolBar;
    // The way the next slide goes: down (uncovering the documents) while negative.
    int m_slideDirection { -1 };
    // Where the launcher stood before its maximized layout.
    double m_launcherRestingY { 0 };
    // Keys the side toolbar's delayed hide, which ends with this object.
    std::shared_ptr<char> m_lifetime;
};
