// The panes' layout operations as the controller names them, each handed to the layout
// (PaneLayout.h), and the screen the layout asks of: the panes, the open document, the
// tabs and the delayed calls.

#include "browser/PaneLayout.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "platform/ui/View.h"

using namespace platform;

namespace {

// Answers the layout's questions from the controller and its features, and carries out the
// layout's requests on them. It holds only a reference to the controller.
class ControllerLayoutHost : public PaneLayoutHost {
public:
    explicit ControllerLayoutHost(LumorandeViewController& controller) : m_c(controller) { }

    PaneState* pane(int number) override { return m_c.pane(number); }
    // The current pane comes from webPanes(), not from shell.currentLumorandeViewId.
    int currentPane() const override { return m_c.webPanes().currentPaneNumber(); }
    std::shared_ptr<View> mainView() override { return m_c.view(); }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    bool isLandscape() const override { return m_c.screenWindow().isLandscape(); }

    std::shared_ptr<View> documentWindow() override { return m_c.documentEditor().documentWindow(); }
    bool isDocumentEditing() const override { return m_c.documentEditor().isEditing(); }
    bool isDocumentFullScreen() const override { return m_c.documentEditor().isFullScreen(); }
    void resizeTextEditor() override { m_c.resizeTextEditor(); }

    bool isHaloMenuVisible() const override { return m_c.halo().isMenuVisible(); }
    bool isTypingInField() const override { return m_c.launcher().isTypingInField(); }

    void showSelectedTab(int pane) override { m_c.showSelectedTab(pane); }
    void insertHTMLTopVisits(int pane) override { m_c.insertHTMLTopVisits(pane); }
    void loadBlankPage(int pane) override { m_c.loadBlankPage(pane); }

    // The layout's delayed work runs as a controller delayed call under the given selector and
    // argument. The controller handed to the callback is ignored.
    void runAfterDelay(double delay, const std::string& selector, Value argument, std::function<void()> work) override
    {
        // The layout lives as long as the controller, which the delayed call checks.
        afterDelay(m_c, delay, selector, std::move(argument), [work = std::move(work)](LumorandeViewController&) { work(); });
    }

private:
    // The host must not outlive the controller it refers to.
    LumorandeViewController& m_c;
};

}

// The host is created first and kept in m_paneLayoutHost, because the new layout is built on a
// reference to it.
std::unique_ptr<PaneLayout> LumorandeViewController::makePaneLayout()
{
    m_paneLayoutHost = std::make_unique<ControllerLayoutHost>(*this);
    return std::make_unique<PaneLayout>(*m_paneLayoutHost);
}

// Each operation below hands off unchanged to the layout. The one exception is toggleBrowsersView,
// which only calls hideScribels.
double LumorandeViewController::availableHeight() const
{
    return paneLayout().availableHeight();
}

double LumorandeViewController::arrangementTop() const
{
    return paneLayout().arrangementTop();
}

void LumorandeViewController::bringPaneIntoSight(int number)
{
    paneLayout().bringPaneIntoSight(number);
}

void LumorandeViewController::toggleBrowserView(int number)
{
    paneLayout().toggleBrowserView(number);
}

void LumorandeViewController::hideBrowserView(const std::string& argument)
{
    paneLayout().hideBrowserView(argument);
}

void LumorandeViewController::toggleTriView()
{
    paneLayout().toggleTriView();
}

void LumorandeViewController::contextToolBarAnimation()
{
    paneLayout().contextToolBarAnimation();
}

void LumorandeViewController::showBrowser3()
{
    paneLayout().showBrowser3();
}

void LumorandeViewController::showBrowsers()
{
    paneLayout().showBrowsers();
}

void LumorandeViewController::toggleBrowsersView()
{
    hideScribels();
}

void LumorandeViewController::dragBrowsersView(Point point)
{
    paneLayout().dragBrowsersView(point);
}

void LumorandeViewController::resizeWebViews()
{
    paneLayout().resizeWebViews();
}

std::array<double, 3> LumorandeViewController::paneOrigins()
{
    return paneLayout().paneOrigins();
}

void LumorandeViewController::setPaneOrigins(const std::array<double, 3>& origins)
{
    paneLayout().setPaneOrigins(origins);
}

void LumorandeViewController::layOutPanesForCapture(int number)
{
    paneLayout().layOutPanesForCapture(number);
}
