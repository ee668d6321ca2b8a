// The tool bar slides' operations as the controller names them, each handed to
// ToolBarSlides, and the screen the slides ask of. Main thread only.

#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/ToolBarSlides.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

// The slides' view of the screen. Each answer is read from the controller at the moment it is
// asked, so a view the controller replaces later is the one handed back. The slides own this host
// through makeToolBarSlides, so it lives no longer than they do.
class ToolBarSlidesScreen : public ToolBarSlidesHost {
public:
    explicit ToolBarSlidesScreen(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }
    std::shared_ptr<View> panesArea() override { return m_c.paneLayout().views().browsersRootView; }
    std::shared_ptr<View> frontalCurtain() override { return m_c.curtains().frontalCurtain(); }
    std::shared_ptr<AdBanner> banner() override { return m_c.adBannerSlot().banner(); }
    // The slides only say whether the documents should show; showing or hiding them is the
    // editor's own call.
    void setDocumentsVisible(bool visible) override { m_c.documentEditor().setVisible(visible); }
    Launcher& launcher() override { return m_c.launcher(); }

private:
    LumorandeViewController& m_c;
};

}

// The caller keeps the result in m_toolBarSlides. The forwarding methods below dereference it
// without a check, so they may run only after it is set.
std::unique_ptr<ToolBarSlides> LumorandeViewController::makeToolBarSlides()
{
    return std::make_unique<ToolBarSlides>(std::make_unique<ToolBarSlidesScreen>(*this));
}

// The argument is not passed on; the slides work from their own state.
void LumorandeViewController::slideMainToolBar(int)
{
    m_toolBarSlides->slideMainToolBar();
}

void LumorandeViewController::showLateralToolBar()
{
    m_toolBarSlides->showLateralToolBar();
}

void LumorandeViewController::hideLateralToolBar()
{
    m_toolBarSlides->hideLateralToolBar();
}

void LumorandeViewController::maximizeMinimizeLauncher()
{
    m_toolBarSlides->maximizeMinimizeLauncher();
}

// Both rotation entry points end in willRotateTo, and the duration is not passed on.
void LumorandeViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    willRotateToInterfaceOrientation_duration(orientation, duration);
}

void LumorandeViewController::willRotateToInterfaceOrientation_duration(InterfaceOrientation orientation, double)
{
    m_toolBarSlides->willRotateTo(orientation);
}
