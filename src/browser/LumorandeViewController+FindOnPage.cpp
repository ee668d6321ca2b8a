// Find on page: the search runs inside the page through the "utils" library's JSL object,
// which every page of a pane starts with; the controller keeps only each pane's match count
// (as the page gave it, at most 100, with 100 standing for a hundred or more) and its
// current match, and shows them in the shared counter. The find bar: its field starts the
// library when it begins editing, searches 2 seconds after the last keystroke or at once on
// Return, searches the empty text when cleared, and closes the marks when editing ends.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"
#include "browser/WebViewAdditions.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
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
constexpr double kTypingPause = 2.0;

const char* const kFindSelectors[] = { "findOnPage1", "findOnPage2", "findOnPage3" };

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
    if (finding.previousKeywords == keywords)
        return;
    finding.previousKeywords = keywords;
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
            popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number), "Text not found on page", kFindNoticeTime);
        showCount(finding.sharedControl, format("0/%d", count));
        enable(finding.sharedControl, false);
        browser::evaluate(*state, "JSL.close();");
    } else if (count == kMostMatches) {
        popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number), "More than 100 matches found", kFindNoticeTime);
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
    finding.previousKeywords.clear();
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
    browser::evaluate(*state, inPageScripts().utilsJS());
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

// ---- The find bar ----

void LumorandeViewController::connectFindBar()
{
    std::weak_ptr<TextFieldDelegate> delegate = std::static_pointer_cast<TextFieldDelegate>(sharedAs<LumorandeViewController>());
    if (window.findOnPage)
        window.findOnPage->setDelegate(delegate);
    for (auto& field : finding.findOnPage) {
        if (field)
            field->setDelegate(delegate);
    }
}

int LumorandeViewController::paneOfFindField(const TextField& field) const
{
    for (std::size_t i = 0; i < finding.findOnPage.size(); ++i) {
        if (finding.findOnPage[i].get() == &field)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

void LumorandeViewController::beginFindOnPage()
{
    const int number = shell.currentLumorandeViewId;
    PaneState* state = pane(number);
    if (!state)
        return;
    const std::size_t index = static_cast<std::size_t>(number - 1);
    finding.resultsIndex[index] = 0;
    finding.nTotalResults[index] = "0";
    browser::setHidden(browser.searchToolBar, false);
    browser::evaluate(*state, "JSL.main();");
}

void LumorandeViewController::cancelTypedFind(int number, const std::string& keywords)
{
    if (number >= 1 && number <= 3)
        RunLoop::main()->cancelPrevious(this, kFindSelectors[number - 1], Value(keywords));
}

void LumorandeViewController::findFieldChanging(TextField& field, TextRange range, const std::string& replacement)
{
    const int number = shell.currentLumorandeViewId;
    if (number < 1 || number > 3)
        return;
    const std::string& current = field.text();
    const std::size_t length = text::utf16Length(current);
    const std::size_t start = std::min(range.location, length);
    const std::size_t end = std::min(start + range.length, length);
    const std::string typed = text::prefix(current, start) + replacement + text::fromIndex(current, end);

    // Only the last keystroke's search runs.
    cancelTypedFind(number, current);
    afterDelay(*this, kTypingPause, kFindSelectors[number - 1], Value(typed),
        [number, typed](LumorandeViewController& self) { self.findOnPage_keywords(number, typed); });
}
