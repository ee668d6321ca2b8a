// Find on page: the count the page answers drives the shared counter, the pop-ups and the
// step buttons; stepping wraps within the count; closing a bar resets its pane and lets the
// same keyword search again; the keyword reaches the page only as a string literal.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/FindOnPage.h"
#include "browser/WebPanes.h"
#include "browser/WebViewAdditions.h"
#include "mainscreen/Halo.h"
#include "mainscreen/ToastNotification.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

// Builds the exact script text the find code should evaluate for a keyword. The page double
// matches calls against it, and the tests count evaluations of it. The keyword goes through
// scriptStringLiteral first, so quotes or line breaks in it stay inside the literal and cannot
// change the surrounding call.
std::string setKW(const std::string& keyword)
{
    return "JSL.setKW(" + browser::scriptStringLiteral(keyword) + ");";
}

// Fixture for find tests: a main screen in the given idiom with three panes on site.test pages.
// Members are built in declaration order, so counts exists before env and main. The script handler
// captures this and reads counts only when a script runs, so each case can fill counts after
// construction.
struct FindScreen {
    explicit FindScreen(DeviceIdiom idiom = DeviceIdiom::Tablet) : env(idiom)
    {
        // Every pane's address matches this pattern, so all three panes share the same HTML and
        // script handler.
        auto& page = env.world->pagesMatching("http://site.test/*");
        page.html = "<html><head><title>Page</title></head><body><p>text</p></body></html>";
        // The page answers each keyword's count as the test set it.
        page.scriptHandler = [this](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
            // Only a script exactly equal to setKW of a keyword in counts gets an answer, and the
            // reply is that keyword's answer string. An answer of "" still replies, just with an
            // empty string.
            for (const auto& [keyword, count] : counts) {
                if (call.script == setKW(keyword))
                    return headless::ScriptReply(count);
            }
            // Any other script, including JSL.close(), JSL.next(...) and JSL.main(), gets no reply
            // from the page.
            return std::nullopt;
        };
        for (int n = 1; n <= 3; ++n) {
            // Each pane gets a search tool bar view before it loads, because the closing test
            // reads URLSearchToolBar->isHidden() on panes 1 and 2.
            pane(n).outletsForBinding().URLSearchToolBar = std::make_shared<View>();
            pane(n).views().webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/page" + std::to_string(n))));
        }
        // Five seconds of virtual time let all three page loads finish before a test body runs.
        env.time.advance(5);
        panes().setCurrentLumorandeViewId(1);
    }

    WebPanes& panes() const { return main.webPanes(); }
    Halo& halo() const { return main.halo(); }
    // Dereferences without a check, so n must be a pane that exists, as 1 to 3 do here.
    PaneState& pane(int n) { return *panes().pane(n); }
    FindOnPage& finding() const { return main.findOnPage(); }
    // Searches the pane for the words; the count lands when the page answers.
    void find(int n, const std::string& words)
    {
        finding().findOnPage_keywords(n, words);
        // The 0.1 s advance lets the page's reply come back, so the counter and the toasts are
        // settled when the caller looks.
        env.time.advance(0.1);
    }
    const FindOnPage::Views& bars() const { return finding().views(); }
    std::shared_ptr<headless::WebViewDouble> web(int n)
    {
        // Null when the pane's web view is not the headless double.
        return std::dynamic_pointer_cast<headless::WebViewDouble>(pane(n).views().webView);
    }
    int evaluated(int n, const std::string& script)
    {
        const auto& scripts = web(n)->evaluatedScripts();
        // Counts exact matches, so a result of 1 means the script went to that pane's page exactly
        // once.
        return static_cast<int>(std::count(scripts.begin(), scripts.end(), script));
    }
    // Segment 1 is the middle segment, which holds the counter text; the steps use 0 and 2.
    std::string counter() const { return bars().sharedControl->titleForSegment(1); }
    void step(int segment)
    {
        auto& control = *bars().sharedControl;
        // Selecting a segment and then calling the handler with the control stands in for a tap on
        // that segment.
        control.setSelectedSegmentIndex(segment);
        finding().nextprevResultsFindOnPage(control);
    }
    std::vector<std::string> toasts() const
    {
        std::vector<std::string> shown;
        // The toast manager comes from a static accessor, not from the fixture, so it is not
        // rebuilt with each FindScreen.
        for (const auto& button : ToastManager::sharedManager().shownButtons())
            shown.push_back(button->notification()->title() + ": " + button->notification()->description());
        return shown;
    }

    // Keyword to the answer string the page gives for that keyword's setKW script.
    std::map<std::string, std::string> counts;
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

}

TEST(FindOnPage, TheCountSetsCounterStepButtonsAndPopUp)
{
    struct Case {
        const char* answer;
        int pane;
        DeviceIdiom idiom;
        const char* counter;
        bool enabled;
        const char* toast; // "" for none
    };
    // Worked reading: "37" on pane 2 shows "1/37", keeps stepping enabled and shows no pop-up.
    // "100" shows "+100" and the "More than 100" pop-up on both idioms. "0" shows "0/0" and
    // disables stepping. On a phone the zero count shows no pop-up, while a tablet shows "Text not
    // found".
    const Case cases[] = {
        { "1", 1, DeviceIdiom::Tablet, "1/1", true, "" },
        { "37", 2, DeviceIdiom::Tablet, "1/37", true, "" },
        { "100", 2, DeviceIdiom::Tablet, "+100", true, "Pane 2: More than 100 matches found" },
        { "100", 3, DeviceIdiom::Phone, "+100", true, "Pane 3: More than 100 matches found" },
        { "0", 1, DeviceIdiom::Tablet, "0/0", false, "Pane 1: Text not found on page" },
        // A page without the library answers nothing, which reads as no match.
        { "", 3, DeviceIdiom::Tablet, "0/0", false, "Pane 3: Text not found on page" },
        { "0", 1, DeviceIdiom::Phone, "0/0", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer '") + c.answer + "' pane " + std::to_string(c.pane));
        // A fresh fixture per case keeps counters, evaluated scripts and the answer map from
        // leaking between cases.
        FindScreen screen(c.idiom);
        screen.counts["needle"] = c.answer;
        screen.find(c.pane, "needle");

        // The keyword script reaches the searched pane once, whatever the count turns out to be.
        EXPECT_EQ(screen.evaluated(c.pane, setKW("needle")), 1);
        EXPECT_EQ(screen.counter(), c.counter);
        EXPECT_EQ(screen.bars().sharedControl->isEnabled(), c.enabled);
        // Each disabled outcome goes with exactly one JSL.close() on the page, and each enabled
        // one with none.
        EXPECT_EQ(screen.evaluated(c.pane, "JSL.close();"), c.enabled ? 0 : 1);
        auto toasts = screen.toasts();
        // The toast field is tested by its first character, so an empty string means no pop-up is
        // expected.
        if (*c.toast) {
            EXPECT_EQ(toasts, std::vector<std::string> { c.toast });
        } else {
            EXPECT_TRUE(toasts.empty());
        }
        screen.env.time.advance(5);
    }
}

TEST(FindOnPage, SteppingWrapsWithinTheCount)
{
    struct Case {
        const char* count;
        std::vector<int> segments; // 0 previous, 2 next
        std::vector<std::string> counters;
    };
    // Trace of the second case: from 1/3, next gives 2/3, then 3/3, then wraps to 1/3, and
    // previous from 1 wraps back to 3/3. The third case shows previous from the first match going
    // straight to the last. With a count of one, both directions stay at 1/1.
    const Case cases[] = {
        { "1", { 2, 0 }, { "1/1", "1/1" } },
        { "3", { 2, 2, 2, 0 }, { "2/3", "3/3", "1/3", "3/3" } },
        { "3", { 0, 0 }, { "3/3", "2/3" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        FindScreen screen;
        // Pane 2 is made current before it is searched, and all steps here act on pane 2's page.
        screen.panes().setCurrentLumorandeViewId(2);
        screen.counts["word"] = c.count;
        screen.find(2, "word");
        std::vector<std::string> shown;
        for (int segment : c.segments) {
            screen.step(segment);
            shown.push_back(screen.counter());
        }
        EXPECT_EQ(shown, c.counters);
        // Every step sends exactly one JSL.next to the page, even when the counter cannot move in
        // the one-match case: 1 for each next segment and -1 for each previous one.
        int nexts = static_cast<int>(std::count(c.segments.begin(), c.segments.end(), 2));
        EXPECT_EQ(screen.evaluated(2, "JSL.next(1);"), nexts);
        EXPECT_EQ(screen.evaluated(2, "JSL.next(-1);"), static_cast<int>(c.segments.size()) - nexts);
    }
}

TEST(FindOnPage, AHundredOrMoreCountsUpToAHundredThenWraps)
{
    FindScreen screen;
    screen.counts["the"] = "100";
    screen.find(1, "the");
    // Starting at 1/100, 99 nexts reach 100/100 and the hundredth wraps to 1/100. So an answer of
    // "100", shown as "+100", is stepped through as exactly a hundred matches.
    for (int i = 0; i < 99; ++i)
        screen.step(2);
    EXPECT_EQ(screen.counter(), "100/100");
    screen.step(2);
    EXPECT_EQ(screen.counter(), "1/100");
}

TEST(FindOnPage, NoStepsWithoutMatchesOrForTheCounterSegment)
{
    FindScreen screen;
    screen.counts["absent"] = "0";
    screen.find(1, "absent");
    // With a zero count the next segment sends no step to the page.
    screen.step(2);
    EXPECT_EQ(screen.evaluated(1, "JSL.next(1);"), 0);

    // Index 0 is pane 1's close button, just as index 1 is pane 2's in the next test. The close
    // clears the zero-match search before the next keyword.
    screen.finding().closeSearchToolBar(screen.bars().closeSearchToolBar[0].get());
    screen.counts["word"] = "4";
    screen.find(1, "word");
    // Segment 1 is the counter itself. Selecting it leaves "1/4" in place and sends neither
    // JSL.next(1) nor JSL.next(-1).
    screen.step(1);
    EXPECT_EQ(screen.counter(), "1/4");
    EXPECT_EQ(screen.evaluated(1, "JSL.next(1);") + screen.evaluated(1, "JSL.next(-1);"), 0);
}

TEST(FindOnPage, SameKeywordSearchesOnceUntilABarCloses)
{
    FindScreen screen;
    const auto& bars = screen.bars();
    screen.counts["word"] = "2";
    screen.find(1, "word");
    // Repeating the same keyword on the same pane is not sent again, so the script count stays at
    // one.
    screen.find(1, "word");
    EXPECT_EQ(screen.evaluated(1, setKW("word")), 1);

    screen.step(2);
    // Text is put into pane 2's own field so the close can be seen to clear it.
    bars.paneFindOnPage[1]->setText("word");
    screen.finding().closeSearchToolBar(bars.closeSearchToolBar[1].get());
    // Pane 2's bar is closed and its state reset; pane 1 keeps its place.
    EXPECT_TRUE(screen.pane(2).views().URLSearchToolBar->isHidden());
    EXPECT_FALSE(screen.pane(1).views().URLSearchToolBar->isHidden());
    EXPECT_EQ(bars.findOnPageControl[1]->titleForSegment(1), "0/0");
    EXPECT_EQ(bars.paneFindOnPage[1]->text(), "");
    // matchCount reports as a string and currentMatch as an int. Pane 2's count is back to "0"
    // while pane 1 keeps its match position.
    EXPECT_EQ(screen.finding().matchCount(2), "0");
    EXPECT_EQ(screen.finding().currentMatch(1), 1);
    EXPECT_EQ(screen.evaluated(2, "JSL.close();"), 1);
    // The reset leaves the pane's title label with the page's title.
    EXPECT_EQ(screen.pane(2).views().title->text(), "Page");

    screen.find(1, "word");
    // The close was pane 2's, yet pane 1's repeat of the same keyword now reaches the page a
    // second time. The remembered keyword is not held per pane, and the counter restarts at 1/2.
    EXPECT_EQ(screen.evaluated(1, setKW("word")), 2);
    EXPECT_EQ(screen.counter(), "1/2");

    // A sender that is none of the bars' buttons still forgets the keyword.
    screen.finding().closeSearchToolBar(nullptr);
    screen.find(1, "word");
    // A third evaluation shows that the null-sender close also cleared the remembered keyword.
    EXPECT_EQ(screen.evaluated(1, setKW("word")), 3);
}

TEST(FindOnPage, ReturnInTheSharedFieldSearchesTheCurrentPane)
{
    FindScreen screen;
    auto field = screen.bars().findOnPage;
    // Return searches pane 3 only because pane 3 is current.
    screen.panes().setCurrentLumorandeViewId(3);
    screen.counts["needle"] = "5";
    // The text is padded with spaces, but the script matched below is setKW("needle"), so the
    // keyword is trimmed before it reaches the page.
    field->setText("  needle ");
    // The delegate answers true for return, and the script goes out at once, before any time
    // passes. The count only shows after the 0.1 s advance.
    EXPECT_EQ(field->delegate()->textFieldShouldReturn(*field), true);
    EXPECT_EQ(screen.evaluated(3, setKW("needle")), 1);
    screen.env.time.advance(0.1);
    EXPECT_EQ(screen.counter(), "1/5");
}

TEST(FindOnPage, KeywordsReachThePageOnlyAsAStringLiteral)
{
    struct Case {
        const char* text;
        const char* literal;
    };
    const Case cases[] = {
        { "plain words", "\"plain words\"" },
        { "'); alert(1); ('", "\"'); alert(1); ('\"" },
        { "say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\"" },
        { "line\nbreak\ttab", "\"line\\u000abreak\\u0009tab\"" },
        { "</script>", "\"\\u003c/script>\"" },
        { "a\xE2\x80\xA8"
          "b\xE2\x80\xA9",
            "\"a\\u2028b\\u2029\"" },
        { "caf\xC3\xA9", "\"caf\xC3\xA9\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(browser::scriptStringLiteral(c.text), c.literal);
    }

    FindScreen screen;
    // No count is set for this keyword, so the page answers nothing; that reads as no match and
    // ends with JSL.close(). The quote and semicolon sequence shows up only inside one setKW
    // literal.
    screen.find(1, "'); location='http://evil.test/'; ('");
    EXPECT_EQ(screen.web(1)->evaluatedScripts().back(), "JSL.close();");
    EXPECT_EQ(screen.evaluated(1, "JSL.setKW(\"'); location='http://evil.test/'; ('\");"), 1);
}

TEST(FindOnPage, TheFindBarStartsOnEditingSearchesAfterTypingAndClosesWhenEditingEnds)
{
    FindScreen screen;
    auto field = screen.bars().findOnPage;
    auto bar = screen.bars().searchToolBar;
    // The shared find bar starts hidden before the field is focused.
    ASSERT_TRUE(bar->isHidden());
    screen.panes().setCurrentLumorandeViewId(2);
    screen.counts["tide"] = "4";
    screen.counts["tid"] = "5";

    // Focusing the field shows the bar and runs JSL.main() once on the current pane, pane 2.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(screen.evaluated(2, "JSL.main();"), 1);

    // One search, two seconds after the last keystroke, for the whole word.
    for (const char* letter : { "t", "i", "d", "e" }) {
        // Each letter comes one second after the last, which is inside the two-second wait, so the
        // pending search keeps being put off and "tid" is never sent.
        field->insertText(letter);
        screen.env.time.advance(1);
    }
    EXPECT_EQ(screen.evaluated(2, setKW("tid")), 0);
    // One second inside the loop plus 1.5 s here puts the clock 2.5 s after the last letter, past
    // the two-second wait, so "tide" is searched once.
    screen.env.time.advance(1.5);
    EXPECT_EQ(screen.evaluated(2, setKW("tide")), 1);
    EXPECT_EQ(screen.counter(), "1/4");

    // Return while a typed search waits runs it at once and only once.
    field->deleteBackward();
    // deleteBackward leaves "tid" pending. Return sends it at once, and the 3 s advance then shows
    // the timed search was dropped rather than run a second time.
    ASSERT_TRUE(field->pressReturn());
    EXPECT_EQ(screen.evaluated(2, setKW("tid")), 1);
    screen.env.time.advance(3);
    EXPECT_EQ(screen.evaluated(2, setKW("tid")), 1);
    EXPECT_EQ(screen.counter(), "1/5");

    // Clearing searches the empty text and forgets the selection.
    screen.halo().setSelectedWebText("tid");
    // The clear button evaluates setKW("") on the page and also empties the halo's selected web
    // text.
    ASSERT_TRUE(field->pressClearButton());
    EXPECT_EQ(screen.evaluated(2, setKW("")), 1);
    EXPECT_EQ(screen.halo().selectedWebText(), "");

    // Leaving the field closes the marks and the bar.
    const int closes = screen.evaluated(2, "JSL.close();");
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(screen.evaluated(2, "JSL.close();"), closes + 1);
    EXPECT_EQ(screen.counter(), "0/0");
    screen.env.time.advance(1);
    // One second after editing ends, the bar's frame origin has moved to y 1000 or more.
    EXPECT_GE(bar->frame().origin.y, 1000);
}
