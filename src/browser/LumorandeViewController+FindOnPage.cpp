// Find on page's place on the main screen: its operations handed to FindOnPage, and what
// the feature needs of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/FindOnPage.h"

using namespace platform;

namespace {

class ScreenForFinding final : public FindOnPageHost {
public:
    explicit ScreenForFinding(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int currentPane() const override { return c.shell.currentLumorandeViewId; }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    void notify(const std::string& title, const std::string& text, double seconds) override
    {
        c.popupToastNotification_desc_displaytime(title, text, seconds);
    }
    const std::string& utilitiesScript() const override { return c.inPageScripts().utilsJS(); }
    void endFindTyping() override
    {
        c.hideCortain();
        c.launcher().setTypingInField(false);
    }
    void resizeWebViews() override { c.resizeWebViews(); }

private:
    LumorandeViewController& c;
};

}

FindOnPage& LumorandeViewController::findOnPage()
{
    if (!m_findOnPage) {
        m_findingHost = std::make_unique<ScreenForFinding>(*this);
        m_findOnPage = std::make_shared<FindOnPage>(*m_findingHost);
    }
    return *m_findOnPage;
}

void LumorandeViewController::findOnPage_keywords(int number, const std::string& keywords)
{
    findOnPage().search(number, keywords);
}

void LumorandeViewController::nextprevResultsFindOnPage(SegmentedControl& control)
{
    findOnPage().step(control);
}

void LumorandeViewController::closeSearchToolBar(const Button* sender)
{
    findOnPage().closePaneBar(sender);
}

void LumorandeViewController::findOnPageThread(int number)
{
    findOnPage().findInPane(number);
}

void LumorandeViewController::resetFindOnPage()
{
    findOnPage().reset();
}

void LumorandeViewController::searchToolBarDone()
{
    findOnPage().done();
}
