// Find on page: the search runs inside the page through the "utils" library's JSL object;
// the controller keeps only each pane's match count (as the page gave it, at most 100, with
// 100 standing for a hundred or more) and its current match, and shows them in the shared
// counter.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"
#include "browser/WebViewAdditions.h"

#include "platform/foundation/Format.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr int kMostMatches = 100;
constexpr double kFindNoticeTime = 3;

const char* noticeTitle(int pane)
{
    switch (pane) {
    case 1:
        return "Lumorande Tab 1";
    case 2:
        return "Lumorande Tab 2";
    default:
        return LumorandeViewController::kTellAlertTitle;
    }
}

void resign(const std::shared_ptr<TextField>& field)
{
    if (field)
        field->resignFirstResponder();
}

void enable(const std::shared_ptr<SegmentedControl>& control, bool enabled)
{
    if (control)
        static_cast<Control&>(*control).setEnabled(enabled);
}

void showCount(const std::shared_ptr<SegmentedControl>& control, const std::string& text)
{
    if (control && control->numberOfSegments() > 1)
        control->setTitle(text, 1);
}

}

void LumorandeViewController::findOnPage_keywords(int number, const std::string& keywords)
{
    // The last keyword searched is kept with the launcher's state (an empty text after
    // construction and after a bar closes).
    if (launcher.previousKeywords == keywords)
        return;
    launcher.previousKeywords = keywords;
    PaneState* state = pane(number);
    if (!state)
        return;

    const std::size_t index = static_cast<std::size_t>(number - 1);
    finding.resultsIndex[index] = 0;
    // The keyword reaches the page only as a string literal.
    finding.nTotalResults[index] = browser::evaluate(*state, "JSL.setKW(" + browser::scriptStringLiteral(keywords) + ");");
    enable(finding.sharedControl, true);

    const int count = browser::integerValue(finding.nTotalResults[index]);
    if (count == 0) {
        if (isPad())
            popupToastNotification_desc_displaytime(noticeTitle(number), "Text not found on page", kFindNoticeTime);
        showCount(finding.sharedControl, format("0/%d", count));
        enable(finding.sharedControl, false);
        browser::evaluate(*state, "JSL.close();");
    } else if (count == kMostMatches) {
        popupToastNotification_desc_displaytime(noticeTitle(number), "More than 100 matches found", kFindNoticeTime);
        showCount(finding.sharedControl, "+100");
    } else {
        showCount(finding.sharedControl, format("1/%d", count));
    }
}

void LumorandeViewController::nextprevResultsFindOnPage(SegmentedControl& control)
{
    const int number = shell.currentLumorandeViewId;
    PaneState* state = pane(number);
    if (!state)
        return;
    const std::size_t index = static_cast<std::size_t>(number - 1);
    const int count = browser::integerValue(finding.nTotalResults[index]);
    if (count < 1)
        return;

    resign(finding.findOnPage[index]);
    int& current = finding.resultsIndex[index];
    switch (control.selectedSegmentIndex()) {
    case 0:
        --current;
        if (current < 0 || current >= count)
            current = count - 1;
        showCount(finding.sharedControl, format("%d/%@", current + 1, finding.nTotalResults[index]));
        browser::evaluate(*state, "JSL.next(-1);");
        break;
    case 2:
        ++current;
        if (current > kMostMatches || current >= count)
            current = 0;
        showCount(finding.sharedControl, format("%d/%@", current + 1, finding.nTotalResults[index]));
        browser::evaluate(*state, "JSL.next(1);");
        break;
    default:
        break;
    }
}

void LumorandeViewController::closeSearchToolBar(const Button* sender)
{
    int number = 0;
    for (std::size_t i = 0; i < finding.closeSearchToolBar.size(); ++i) {
        if (sender && finding.closeSearchToolBar[i].get() == sender)
            number = static_cast<int>(i) + 1;
    }
    if (PaneState* state = pane(number)) {
        const std::size_t index = static_cast<std::size_t>(number - 1);
        browser::evaluate(*state, "JSL.close();");
        browser::setHidden(state->URLSearchToolBar, true);
        showCount(finding.findOnPageControl[index], "0/0");
        resign(finding.findOnPage[index]);
        resign(state->URLSearchInput);
        finding.resultsIndex[index] = 0;
        finding.nTotalResults[index] = "0";
        if (finding.findOnPage[index])
            finding.findOnPage[index]->setText("");
        browser::setHidden(state->title, false);
        browser::setTitle(*state, browser::evaluate(*state, "document.title"));
    }
    launcher.previousKeywords.clear();
}

void LumorandeViewController::findOnPageThread(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->webView)
        return;
    const std::string text = window.findOnPage ? window.findOnPage->text() : std::string();
    if (number == 1) {
        if (text.empty())
            return;
        browser::evaluate(*state, "JSL.main();");
        browser::evaluate(*state, "JSL.openToolbar();");
        browser::evaluate(*state, "JSL.setKW(" + browser::scriptStringLiteral(text) + ");");
        return;
    }
    browser::evaluate(*state, scripts.utilsJS);
    browser::highlightAllOccurencesOfString(*state->webView, text);
}

void LumorandeViewController::resetFindOnPage()
{
    finding.resultsIndex[0] = 0;
    finding.nTotalResults[0] = "0";
    browser::setHidden(browser.searchToolBar, false);
    if (PaneState* state = pane(1))
        browser::evaluate(*state, "JSL.main();");
}
