// The previous and next websites strip (mainscreen/WebsitesStrip): the controller's
// operations forward to it, and the screen answers what the strip asks of it.

#include "mainscreen/LumorandeViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

// A view counts as shown only if it exists and is not hidden; a null pointer counts as not shown.
template<typename ViewType>
bool isStripViewShown(const std::shared_ptr<ViewType>& view)
{
    return view && !view->isHidden();
}

// The screen as the strip sees it. The controller owns the strip and this, so the
// reference never outlives the controller.
class ScreenForWebsitesStrip final : public WebsitesStripHost {
public:
    // The strip owns this host through makeWebsitesStrip, so the reference is only used while the
    // controller lives.
    explicit ScreenForWebsitesStrip(LumorandeViewController& controller) : c(controller) { }

    std::shared_ptr<View> mainView() override { return c.view(); }
    std::shared_ptr<View> panesView() override { return c.paneLayout().views().browsersRootView; }
    bool isLandscape() const override { return c.screenWindow().isLandscape(); }
    DbManager* library() override { return c.dbManager.get(); }
    // The document is hidden if either its window or its folded button is on screen.
    void hideDocumentWindow() override
    {
        if (isStripViewShown(c.documentEditor().documentWindow()) || isStripViewShown(c.documentEditor().foldedButton()))
            c.hideScribel();
    }
    // A step is allowed while connected, or while offline if an offline copy is shown. Otherwise
    // the no-network alert is raised and false tells the strip not to step.
    bool canStep() override
    {
        if (!c.networkMonitor().isConnected() && !c.loadFilter().isShowingOfflineCopy()) {
            c.noNetworkAlert("");
            return false;
        }
        return true;
    }
    // For each of panes 1 to 3 that shows a find bar, that bar is closed by passing the pane's own
    // close button, found at index number minus one.
    void closeFindBars() override
    {
        for (int number = 1; number <= 3; ++number) {
            if (isStripViewShown(c.pane(number)->URLSearchToolBar))
                c.closeSearchToolBar(c.findOnPage().views().closeSearchToolBar[static_cast<std::size_t>(number - 1)].get());
        }
    }
    bool isShowingOfflineCopy() const override { return c.loadFilter().isShowingOfflineCopy(); }
    bool isPaneOneInFeedMode() const override { return c.readingList().isRSSActivated(1); }
    bool isDocumentMaximized() const override { return c.documentEditor().isMaximized(); }
    void showFrontalCurtain() override { c.curtains().showFrontalWhiteCortain(); }
    void hideFrontalCurtain() override { c.hideFrontalWhiteCortain(); }
    void openRecordInPaneOne(int orderIndex, const std::string& type) override
    {
        c.showBrowsersContent_type_browserID(orderIndex, type, 1);
    }

private:
    LumorandeViewController& c;
};

}

// The strip takes ownership of the host. The forwarding methods below use m_websitesStrip without
// a check, so it must be set first.
std::unique_ptr<WebsitesStrip> LumorandeViewController::makeWebsitesStrip()
{
    return std::make_unique<WebsitesStrip>(std::make_unique<ScreenForWebsitesStrip>(*this));
}

void LumorandeViewController::previousWebsites()
{
    m_websitesStrip->previousWebsites();
}

void LumorandeViewController::nextWebsites()
{
    m_websitesStrip->nextWebsites();
}

void LumorandeViewController::showIcon_table(int orderIndex, const std::string& table)
{
    m_websitesStrip->showIcon(orderIndex, table);
}

void LumorandeViewController::removeIcon()
{
    m_websitesStrip->removeIcon();
}
