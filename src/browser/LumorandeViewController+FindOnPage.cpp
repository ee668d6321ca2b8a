// Find on page's place on the main screen: its operations handed to FindOnPage, and what
// the feature needs of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/FindOnPage.h"

#include "platform/ui/Animation.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

class ScreenForFinding final : public FindOnPageHost {
public:
    explicit ScreenForFinding(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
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

// The find bar comes up with the halo's selection in its field.
void LumorandeViewController::showFindOnPage()
{
    const auto& field = findOnPage().views().findOnPage;
    if (field)
        field->setText(halo().selectedWebText());
    launcher().setTypingInField(true);
    const auto& bar = findOnPage().views().searchToolBar;
    if (bar)
        bar->setHidden(false);
    if (field)
        field->becomeFirstResponder();
    bool landscape = screenWindow().isLandscape();
    // The current pane rises to the top of the room the open document leaves, its page
    // reaching down to the find bar. Panes stacked above it stay where they are: raised
    // with it they would cover it. Every pane's place is kept for the search's end.
    const int current = webPanes().currentPaneNumber();
    const double pageHeight = landscape ? 266 : 608;
    // Where the document leaves too little room above the find bar, the page covers it.
    const double top = pageHeight - arrangementTop() >= 150 ? arrangementTop() : 0;
    const double webHeight = pageHeight - top;
    findOnPage().keepPanePlaces();
    Animation::beginAnimations();
    Animation::setAnimationDuration(0.3);
    if (bar) {
        Rect frame = bar->frame();
        if (isPad())
            frame.origin.y = landscape ? 354 : 696;
        else
            frame.origin = landscape ? Point { 0, 95 } : Point { 0, 200 };
        bar->setFrame(frame);
    }
    auto moveToTop = [&](int number) {
        if (auto* p = pane(number); p && p->browserView && number >= current) {
            Rect frame = p->browserView->frame();
            frame.origin.y = top;
            p->browserView->setFrame(frame);
        }
    };
    auto fitWebView = [&](int number) {
        if (auto* p = pane(number); p && p->webView) {
            Rect frame = p->webView->frame();
            frame.size.height = webHeight;
            p->webView->setFrame(frame);
        }
    };
    switch (current) {
    case 1:
        moveToTop(2);
        moveToTop(3);
        moveToTop(1);
        fitWebView(1);
        break;
    case 2:
        moveToTop(1);
        moveToTop(2);
        moveToTop(3);
        resizeWebViews();
        break;
    case 3:
        moveToTop(1);
        moveToTop(2);
        moveToTop(3);
        fitWebView(3);
        break;
    default:
        break;
    }
    Animation::commitAnimations();
}
