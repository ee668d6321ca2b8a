/*
 * Runs find-in-page for up to three panes. Typed keywords wait on the main run loop, reach the
 * page's script as a string literal, and the match count it answers is shown as "current/total" on
 * the shared step control. Each pane's step index and count live in m_resultsIndex and
 * m_nTotalResults at pane number minus one, and m_previousKeywords keeps the same keywords from
 * being sent twice. The find bar is placed under the current page after the panes' frames are
 * kept, and Done puts those frames back. Text-field delegate callbacks, pane events and registered
 * actions are the entry points.
 */
#include "browser/FindOnPage.h"

#include "browser/EveryPaneObserved.h"

#include "browser/BrowserRules.h"
#include "browser/PaneControls.h"
#include "browser/WebViewAdditions.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

// A count equal to this is shown as "+100" with a notice that more were found.
constexpr int kMostMatches = 100;
constexpr double kFindNoticeTime = 3;
// Seconds a keystroke waits before its search runs; a later keystroke cancels it.
constexpr double kTypingPause = 2.0;
constexpr double kFindBarAnimation = 0.3;
// Below the main view's lower edge: a bar parked any higher shows its top edge.
constexpr double kFindBarParkedY = 1005;

// One run-loop selector per pane at number minus one, so cancelling one pane's waiting search
// leaves the others' alone.
const char* const kFindSelectors[] = { "findOnPage1", "findOnPage2", "findOnPage3" };

void resign(const std::shared_ptr<TextField>& field)
{
    if (field)
        field->resignFirstResponder();
}

void enableSteps(const std::shared_ptr<SegmentedControl>& control, bool enabled)
{
    if (control)
        static_cast<Control&>(*control).setEnabled(enabled);
}

// Maps pane 1..3 to index 0..2; callers use it only after finding the pane or with numbers 1 to 3,
// as any other number gives an index outside the arrays.
std::size_t indexOf(int pane)
{
    return static_cast<std::size_t>(pane - 1);
}

bool isPaneNumber(int pane)
{
    return pane >= 1 && pane <= 3;
}

}

FindOnPage::FindOnPage(ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, FindOnPageHost& host)
    : m_panes(panes),
      m_device(device),
      m_notices(notices),
      m_host(host),
      m_paneEvents(observeEveryPane(m_panes, *this))
{
}

// A pane starting a load closes its own find bar, passing that pane's close button so
// closeSearchToolBar finds the same pane number again.
void FindOnPage::paneLoadAsked(int pane, const std::string&)
{
    if (pane >= 1 && pane <= 3)
        closeSearchToolBar(m_views.closeSearchToolBar[static_cast<std::size_t>(pane - 1)].get());
}

FindOnPage::~FindOnPage() = default;

// Segment 1 sits between previous (0) and next (2) and holds the count; a control with one segment
// is left alone.
void FindOnPage::showCount(const std::shared_ptr<SegmentedControl>& control, const std::string& text) const
{
    if (control && control->numberOfSegments() > 1)
        control->setTitle(text, 1);
}

void FindOnPage::showFoundCount(const std::string& text) const
{
    showCount(m_views.sharedControl, text);
    // Said as it shows, where a person looking would read it.
    announceForAccessibility("Matches: " + text);
}

// Sending the last keywords again does nothing; several methods reset m_previousKeywords to empty,
// so an empty search right after them is skipped as well.
void FindOnPage::findOnPage_keywords(int number, const std::string& keywords)
{
    if (m_previousKeywords == keywords)
        return;
    m_previousKeywords = keywords;
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;

    const std::size_t index = indexOf(number);
    // Counts go to zero before the page answers, so a step pressed meanwhile finds no match and
    // does nothing.
    m_resultsIndex[index] = 0;
    m_nTotalResults[index] = "0";
    // The keyword reaches the page only as a string literal. The count is shown when the
    // page answers, unless the person has typed on or left the page since.
    std::weak_ptr<FindOnPage> weak = weak_from_this();
    browser::evaluateLater(
        *state, weak, "JSL.setKW(" + browser::scriptStringLiteral(keywords) + ");", [weak, number, keywords](const std::string& answer) {
            auto self = weak.lock();
            // The answer is dropped when this object is gone or when a later search or clear has
            // replaced m_previousKeywords.
            if (self && self->m_previousKeywords == keywords)
                self->showFound(number, answer);
        });
}

// The answer is the script's count as text. Traced: "5" shows "1/5"; "0" shows "0/0", disables the
// steps and closes the page's marks; "100" shows "+100" with a notice.
void FindOnPage::showFound(int number, const std::string& answer)
{
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    const std::size_t index = indexOf(number);
    m_nTotalResults[index] = answer;
    enableSteps(m_views.sharedControl, true);

    const int count = browser::integerValue(m_nTotalResults[index]);
    // With no match the steps are enabled only long enough to set the label, then disabled; the
    // notice is given only on a pad.
    if (count == 0) {
        if (m_device.isPad())
            m_notices.notify(browser::paneNoticeTitle(number), "Text not found on page", kFindNoticeTime);
        showFoundCount(format("0/%d", count));
        enableSteps(m_views.sharedControl, false);
        browser::evaluateLater(*state, "JSL.close();");
    } else if (count == kMostMatches) {
        m_notices.notify(browser::paneNoticeTitle(number), "More than 100 matches found", kFindNoticeTime);
        showFoundCount("+100");
    } else {
        showFoundCount(format("1/%d", count));
    }
}

// Segment 0 steps back and 2 forward; current is zero-based and shown plus one. With five matches,
// back from 0 gives -1 and wraps to 4 ("5/5"), and forward from 4 gives 5 and wraps to 0 ("1/5").
// Presses do nothing until the page has reported at least one match.
void FindOnPage::nextprevResultsFindOnPage(SegmentedControl& control)
{
    const int number = m_panes.currentPane();
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    const std::size_t index = indexOf(number);
    const int count = browser::integerValue(m_nTotalResults[index]);
    if (count < 1)
        return;

    // The pane's own find field gives up the keyboard while the person steps through matches.
    resign(m_views.paneFindOnPage[index]);
    int& current = m_resultsIndex[index];
    switch (control.selectedSegmentIndex()) {
    case 0:
        --current;
        if (current < 0 || current >= count)
            current = count - 1;
        showFoundCount(format("%d/%@", current + 1, m_nTotalResults[index]));
        browser::evaluateLater(*state, "JSL.next(-1);");
        break;
    case 2:
        ++current;
        if (current > kMostMatches || current >= count)
            current = 0;
        showFoundCount(format("%d/%@", current + 1, m_nTotalResults[index]));
        browser::evaluateLater(*state, "JSL.next(1);");
        break;
    default:
        break;
    }
}

// A null sender or one that is no pane's close button leaves number at 0.
void FindOnPage::closeSearchToolBar(const Button* sender)
{
    int number = 0;
    for (std::size_t i = 0; i < m_views.closeSearchToolBar.size(); ++i) {
        if (sender && m_views.closeSearchToolBar[i].get() == sender)
            number = static_cast<int>(i) + 1;
    }
    // Undoes this pane's search: page marks closed, bar hidden, count and field emptied, title
    // shown again and taken from the page.
    if (PaneState* state = m_panes.pane(number)) {
        const std::size_t index = indexOf(number);
        browser::evaluateLater(*state, "JSL.close();");
        browser::setHidden(state->views().URLSearchToolBar, true);
        showCount(m_views.findOnPageControl[index], "0/0");
        resign(m_views.paneFindOnPage[index]);
        resign(state->views().URLSearchInput);
        m_resultsIndex[index] = 0;
        m_nTotalResults[index] = "0";
        if (m_views.paneFindOnPage[index])
            m_views.paneFindOnPage[index]->setText("");
        browser::setHidden(state->views().title, false);
        browser::setTitleFromPage(*state, weak_from_this());
    }
    // Cleared whichever pane was closed, so the next search is sent even with the same keywords.
    m_previousKeywords.clear();
}

// A pane's browser and web view frames are recorded only when none are kept yet, so moving the bar
// again keeps the frames from before the first move; searchToolBarDone puts them back and clears
// them.
void FindOnPage::keepPanePlaces()
{
    for (int number = 1; number <= 3; ++number) {
        auto& kept = m_framesBeforeFind[indexOf(number)];
        PaneState* state = m_panes.pane(number);
        if (state && state->views().browserView && state->views().webView && !kept)
            kept = std::make_pair(state->views().browserView->frame(), state->views().webView->frame());
    }
}

// Returns false and moves nothing when the pane, its web view or the bar's superview is missing, a
// view is hidden, or the visible page is less than twice the bar's height (a 44-high bar needs
// 88). The page rect is the web view's bounds in the superview's coordinates, clipped to the
// superview.
bool FindOnPage::placeBarUnderPage(int number)
{
    PaneState* state = m_panes.pane(number);
    const auto& bar = m_views.searchToolBar;
    auto screen = bar ? bar->superview() : nullptr;
    if (!state || !state->views().webView || !screen || state->views().webView->isHidden()
        || (state->views().browserView && state->views().browserView->isHidden()))
        return false;
    const double height = bar->frame().height();
    const Rect page
        = state->views().webView->convertRectToView(state->views().webView->bounds(), screen.get()).intersection(screen->bounds());
    if (page.isEmpty() || page.height() < 2 * height)
        return false;
    keepPanePlaces();
    Rect web = state->views().webView->frame();
    // The web view loses the bar's height so the bar, laid along the page's bottom edge, covers
    // none of it.
    web.size.height -= height;
    state->views().webView->setFrame(web);
    auto field = m_views.findOnPage;
    auto steps = m_views.sharedControl;
    // Done keeps its place at the right end; the steps end before it.
    const double stepsMargin = steps ? bar->bounds().width() - steps->frame().maxX() : 0;
    bar->setFrame(Rect(page.minX(), page.maxY() - height, page.width(), height));
    // The field keeps its share of the bar; the steps take what is left before Done.
    if (field && steps) {
        Rect fieldFrame = field->frame();
        // Example: a page 700 wide gives the field 294; if the field starts at 8 and Done keeps a
        // margin of 60, the steps start at 310 and get 700 - 60 - 310 = 330.
        fieldFrame.size.width = std::round(page.width() * 0.42);
        field->setFrame(fieldFrame);
        Rect stepsFrame = steps->frame();
        stepsFrame.origin.x = fieldFrame.maxX() + 8;
        stepsFrame.size.width = std::max(0.0, page.width() - stepsMargin - stepsFrame.minX());
        steps->setFrame(stepsFrame);
    }
    return true;
}

// Pane 1 searches through the page script (start, open its toolbar, set the keyword) and only when
// the shared field has text; other panes load the host's utilities script and highlight every
// occurrence.
void FindOnPage::findOnPageThread(int number)
{
    PaneState* state = m_panes.pane(number);
    if (!state || !state->views().webView)
        return;
    const std::string text = m_views.findOnPage ? m_views.findOnPage->text() : std::string();
    if (number == 1) {
        if (text.empty())
            return;
        browser::evaluateLater(*state, "JSL.main();");
        browser::evaluateLater(*state, "JSL.openToolbar();");
        browser::evaluateLater(*state, "JSL.setKW(" + browser::scriptStringLiteral(text) + ");");
        return;
    }
    browser::evaluateLater(*state, m_host.utilitiesScript());
    browser::highlightAllOccurencesOfString(*state->views().webView, text);
}

// Does what begin does, but always for pane 1.
void FindOnPage::resetFindOnPage()
{
    m_resultsIndex[0] = 0;
    m_nTotalResults[0] = "0";
    browser::setHidden(m_views.searchToolBar, false);
    if (PaneState* state = m_panes.pane(1))
        browser::evaluateLater(*state, "JSL.main();");
}

// Called when the shared field starts editing: resets the current pane's counts, shows the bar and
// starts the page script's find state.
void FindOnPage::begin()
{
    const int number = m_panes.currentPane();
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    const std::size_t index = indexOf(number);
    m_resultsIndex[index] = 0;
    m_nTotalResults[index] = "0";
    browser::setHidden(m_views.searchToolBar, false);
    browser::evaluateLater(*state, "JSL.main();");
}

// The bar is animated down to kFindBarParkedY rather than hidden, and isOpen reads that position,
// so a parked bar counts as closed.
void FindOnPage::hideSearchKeyboard()
{
    m_host.endFindTyping();
    if (auto bar = m_views.searchToolBar) {
        Rect frame = bar->frame();
        frame.origin.y = kFindBarParkedY;
        Animation::animate(kFindBarAnimation, [bar, frame] { bar->setFrame(frame); });
    }
    m_previousKeywords.clear();
}

bool FindOnPage::isOpen() const
{
    const auto& bar = m_views.searchToolBar;
    return bar && !bar->isHidden() && bar->frame().origin.y < kFindBarParkedY;
}

// The current pane's marks close and the count reads "0/0" before the frames are restored.
void FindOnPage::searchToolBarDone()
{
    hideSearchKeyboard();
    if (PaneState* state = m_panes.pane(m_panes.currentPane()))
        browser::evaluateLater(*state, "JSL.close();");
    showCount(m_views.sharedControl, "0/0");
    resign(m_views.findOnPage);
    // The panes go back to where they were before the search.
    Animation::beginAnimations();
    Animation::setAnimationDuration(kFindBarAnimation);
    // Each kept frame pair is restored in one animation and then cleared, so the next search keeps
    // fresh ones; panes with nothing kept are left where they are.
    for (int number = 1; number <= 3; ++number) {
        auto& kept = m_framesBeforeFind[indexOf(number)];
        PaneState* state = m_panes.pane(number);
        if (!state || !kept)
            continue;
        if (state->views().browserView)
            state->views().browserView->setFrame(kept->first);
        if (state->views().webView)
            state->views().webView->setFrame(kept->second);
        kept.reset();
    }
    Animation::commitAnimations();
    m_host.resizeWebViews();
}

// The next findOnPage_keywords call is then sent even with the same keywords.
void FindOnPage::forgetKeywords()
{
    m_previousKeywords.clear();
}

// ---- The fields ----

void FindOnPage::connectFields()
{
    // The fields get a weak pointer to this object as their delegate; if no shared_ptr owns it
    // yet, weak_from_this is empty and they get none, so this must run after it is owned.
    const std::weak_ptr<TextFieldDelegate> delegate = std::shared_ptr<TextFieldDelegate>(weak_from_this().lock());
    if (m_views.findOnPage)
        m_views.findOnPage->setDelegate(delegate);
    for (auto& field : m_views.paneFindOnPage) {
        if (field)
            field->setDelegate(delegate);
    }
}

// The shared field may always begin editing and starts the search state; a pane's own field may
// begin only on a pad.
std::optional<bool> FindOnPage::textFieldShouldBeginEditing(TextField& field)
{
    if (isSharedField(field)) {
        begin();
        return true;
    }
    return m_device.isPad();
}

void FindOnPage::textFieldDidBeginEditing(TextField&)
{
    if (m_device.isPad() && !m_host.isTypingInLauncherField())
        m_host.setTypingInLauncherField(true);
}

std::optional<bool> FindOnPage::textFieldShouldReturn(TextField& field)
{
    m_host.setTypingInLauncherField(false);
    m_host.leaveOfflinePage();
    // The trimmed text is written back, so the field shows what is searched for.
    const std::string typed = text::trimWhitespaceAndNewlines(field.text());
    field.setText(typed);
    // A command runs only from a pane's own address field; here it is not searched for.
    if (browser::isSystemCommand(typed))
        return true;
    if (isSharedField(field)) {
        const int number = m_panes.currentPane();
        // In the shared field, the run loop is asked to cancel the waiting search for this text,
        // and the search is sent at once.
        cancelTyped(number, field.text());
        findOnPage_keywords(number, field.text());
        return true;
    }
    field.resignFirstResponder();
    return true;
}

std::optional<bool> FindOnPage::textFieldShouldEndEditing(TextField&)
{
    m_host.setTypingInLauncherField(false);
    return true;
}

void FindOnPage::textFieldDidEndEditing(TextField& field)
{
    m_host.setTypingInLauncherField(false);
    // The find bar goes and the page's marks with it.
    if (isSharedField(field))
        searchToolBarDone();
}

// Clearing the shared field searches the current pane for empty text and clears the page's
// selected text; a pane field searches its own pane, and an unknown field, whose pane number is 0,
// searches nothing.
std::optional<bool> FindOnPage::textFieldShouldClear(TextField& field)
{
    if (isSharedField(field)) {
        findOnPage_keywords(m_panes.currentPane(), "");
        m_host.clearSelectedWebText();
        return true;
    }
    if (int number = paneOfField(field))
        findOnPage_keywords(number, "");
    return true;
}

std::optional<bool> FindOnPage::textField_shouldChangeCharactersInRange_replacementString(
    TextField& field, TextRange range, const std::string& replacement)
{
    // Only the shared field schedules searches as characters change; every change is allowed.
    if (isSharedField(field))
        fieldChanging(field, range, replacement);
    return true;
}

bool FindOnPage::isSharedField(const TextField& field) const
{
    return m_views.findOnPage.get() == &field;
}

// Returns 1..3 for a pane's own find field and 0 for any other field.
int FindOnPage::paneOfField(const TextField& field) const
{
    for (std::size_t i = 0; i < m_views.paneFindOnPage.size(); ++i) {
        if (m_views.paneFindOnPage[i].get() == &field)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

void FindOnPage::cancelTyped(int number, const std::string& keywords)
{
    // Numbers outside 1..3 are ignored, as they have no selector.
    if (isPaneNumber(number))
        RunLoop::main()->cancelPrevious(this, kFindSelectors[number - 1], Value(keywords));
}

void FindOnPage::fieldChanging(TextField& field, TextRange range, const std::string& replacement)
{
    const int number = m_panes.currentPane();
    if (!isPaneNumber(number))
        return;
    const std::string& current = field.text();
    // The field still holds the old text, so the new text is built from it; the range is in UTF-16
    // units and clamped to the length. Example: "cat" with range {1,1} and "o" gives "c" + "o" +
    // "t" = "cot".
    const std::size_t length = text::utf16Length(current);
    const std::size_t start = std::min(range.location, length);
    const std::size_t end = std::min(start + range.length, length);
    const std::string typed = text::prefix(current, start) + replacement + text::fromIndex(current, end);

    // Only the last keystroke's search runs.
    cancelTyped(number, current);
    std::weak_ptr<FindOnPage> weak = weak_from_this();
    // The search runs after kTypingPause seconds if this object still exists. It is queued with
    // typed as its argument because the next keystroke cancels using the text the field then
    // holds, which is this typed.
    RunLoop::main()->performAfter(kTypingPause, weak, kFindSelectors[number - 1], Value(typed), [weak, number, typed] {
        if (auto self = weak.lock())
            self->findOnPage_keywords(number, typed);
    });
}

// ---- Questions ----

int FindOnPage::currentMatch(int number) const
{
    // A number outside 1..3 answers 0 here, and "0" for matchCount, without touching the arrays.
    return isPaneNumber(number) ? m_resultsIndex[indexOf(number)] : 0;
}

std::string FindOnPage::matchCount(int number) const
{
    return isPaneNumber(number) ? m_nTotalResults[indexOf(number)] : std::string("0");
}

void FindOnPage::registerActions(ActionRegistry& registry)
{
    // `this` is safe: the owner checked before each call is this feature itself.
    const std::weak_ptr<const void> owner = weak_from_this();
    // The pressed control is passed on, and its selected segment decides the step's direction.
    registry.addForSender<SegmentedControl>(
        "nextprevResultsFindOnPage", owner, [this](SegmentedControl& control) { nextprevResultsFindOnPage(control); });
    registry.add("searchToolBarDone", owner, [this] { searchToolBarDone(); });
    // A sender that is no button still closes the current pane's bar.
    registry.addWithSender(
        "closeSearchToolBar", owner, [this](const InterfaceObject& sender) { closeSearchToolBar(sender.as<Button>().get()); });
}
