// Find on page built alone, against a fake of the screen around it: the count a page
// answers drives the counter, the steps and the notices; stepping wraps; a pane's Done
// resets that pane and lets the same words search again; the shared Done closes the marks,
// gives the panes back their places and ends the typing; typing searches once it pauses.

#include "support/FakeFindOnPageHost.h"
#include "support/TestSupport.h"

#include "browser/FindOnPage.h"

#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeFindOnPageHost;

namespace {

// Tests a FindOnPage object driven alone, with one fake host passed as each of its four
// constructor arguments and a virtual clock driving the run loop. AloneFinding builds the bar's
// shared field and stepper, and for each of three panes a field, a stepper and a close button. It
// then advances the clock so the panes' pages have loaded before any test acts. Each test sets the
// fake's answers, device kind and current pane, drives the finder through its calls or the fields'
// own presses, and advances the clock so queued work runs. It then reads back the scripts each
// pane was sent, the notices, the typing state and the controls' titles.
struct AloneFinding {
    AloneFinding()
    {
        auto& views = finding->outletsForBinding();
        views.searchToolBar = std::make_shared<View>(Rect(0, 900, 768, 44));
        views.findOnPage = std::make_shared<TextField>();
        // Segment 1 holds the counter that counter() reads, and 0/0 is its idle title; step()
        // selects segment 0 to go back and segment 2 to go forward.
        views.sharedControl = std::make_shared<SegmentedControl>(std::vector<std::string> { "<", "0/0", ">" });
        // Slot i belongs to pane i + 1, so pane 2's own field and close button sit at index 1.
        for (std::size_t i = 0; i < 3; ++i) {
            views.paneFindOnPage[i] = std::make_shared<TextField>();
            views.findOnPageControl[i] = std::make_shared<SegmentedControl>(std::vector<std::string> { "<", "0/0", ">" });
            views.closeSearchToolBar[i] = std::make_shared<Button>();
        }
        // The panes' pages load on the run loop's clock.
        time.advance(1);
    }

    // Searches the pane for the words; the count lands when the page answers.
    void find(int pane, const std::string& words)
    {
        finding->findOnPage_keywords(pane, words);
        // The page answers the count script asynchronously, so without this advance the counter
        // would still read 0/0.
        time.advance(0.1);
    }
    std::string counter() const { return finding->views().sharedControl->titleForSegment(1); }
    void step(int segment)
    {
        auto& control = *finding->views().sharedControl;
        control.setSelectedSegmentIndex(segment);
        // The finder reads the direction from the segment that was just selected, so selecting
        // must come first.
        finding->nextprevResultsFindOnPage(control);
    }

    testsupport::VirtualTime time;
    FakeFindOnPageHost host;
    // Declared after time and host, so both exist when the finder is built and are destroyed only
    // after it.
    std::shared_ptr<FindOnPage> finding { std::make_shared<FindOnPage>(host, host, host, host) };
};

}

TEST(FindOnPageAlone, TheCountSetsCounterStepsAndNotice)
{
    struct Case {
        const char* answer;
        bool pad;
        const char* counter;
        bool stepsEnabled;
        std::vector<std::string> notices;
    };
    // A positive answer selects the first match (7 gives 1/7), and an answer of 100 shows as +100
    // with a notice; a zero answer disables the steps and closes the marks.
    const Case cases[] = {
        { "7", true, "1/7", true, {} },
        { "100", false, "+100", true, { "Pane 2: More than 100 matches found" } },
        { "0", true, "0/0", false, { "Pane 2: Text not found on page" } },
        // Only a tablet tells of a search that found nothing.
        { "0", false, "0/0", false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer ") + c.answer + (c.pad ? " on a tablet" : " elsewhere"));
        AloneFinding f;
        f.host.pad = c.pad;
        f.host.counts["tide"] = c.answer;
        f.find(2, "tide");

        // Only the pane that was searched is sent the count script.
        EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("tide")), 1);
        EXPECT_EQ(f.host.evaluated(1, FakeFindOnPageHost::countScript("tide")), 0);
        EXPECT_EQ(f.counter(), c.counter);
        EXPECT_EQ(f.finding->views().sharedControl->isEnabled(), c.stepsEnabled);
        EXPECT_EQ(f.host.evaluated(2, "JSL.close();"), c.stepsEnabled ? 0 : 1);
        EXPECT_EQ(f.host.notices, c.notices);
        // The raw answer string is kept as the pane's count, including "100" and "0".
        EXPECT_EQ(f.finding->matchCount(2), c.answer);
    }
}

TEST(FindOnPageAlone, SteppingWrapsBothWaysInTheCurrentPane)
{
    AloneFinding f;
    f.host.current = 3;
    f.host.counts["tide"] = "3";
    f.find(3, "tide");

    std::vector<std::string> counters;
    // Starting at 1/3, three steps forward give 2/3, 3/3 and then wrap to 1/3; two steps back wrap
    // to 3/3 and then give 2/3.
    for (int segment : { 2, 2, 2, 0, 0 }) {
        f.step(segment);
        counters.push_back(f.counter());
    }
    EXPECT_EQ(counters, (std::vector<std::string> { "2/3", "3/3", "1/3", "3/3", "2/3" }));
    // Each forward step sends next(1) once and each back step sends next(-1) once, even when the
    // counter wraps.
    EXPECT_EQ(f.host.evaluated(3, "JSL.next(1);"), 3);
    EXPECT_EQ(f.host.evaluated(3, "JSL.next(-1);"), 2);
    // The counter reads 2/3 while currentMatch is 1, so currentMatch counts from zero.
    EXPECT_EQ(f.finding->currentMatch(3), 1);
}

TEST(FindOnPageAlone, APaneDoneResetsItsPaneAndTheSameWordsSearchAgain)
{
    AloneFinding f;
    f.host.counts["tide"] = "4";
    f.find(2, "tide");
    // Searching the same words again in the same pane sends no second count script.
    f.find(2, "tide");
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("tide")), 1);

    const PaneViews& pane = f.host.pane(2)->views();
    pane.URLSearchToolBar->setHidden(false);
    f.finding->views().paneFindOnPage[1]->setText("tide");
    // The pressed button picks the pane: close button 1 resets pane 2 only.
    f.finding->closeSearchToolBar(f.finding->views().closeSearchToolBar[1].get());

    EXPECT_EQ(f.host.evaluated(2, "JSL.close();"), 1);
    EXPECT_TRUE(pane.URLSearchToolBar->isHidden());
    EXPECT_EQ(f.finding->views().findOnPageControl[1]->titleForSegment(1), "0/0");
    EXPECT_EQ(f.finding->views().paneFindOnPage[1]->text(), "");
    EXPECT_EQ(f.finding->matchCount(2), "0");
    // Clearing the remembered words is what lets the identical search below run again.
    EXPECT_TRUE(f.finding->previousKeywords().empty());

    // The count script goes out a second time because the previous words were cleared.
    f.find(2, "tide");
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("tide")), 2);
}

TEST(FindOnPageAlone, TheSharedDoneClosesMarksAndGivesThePanesBackTheirPlaces)
{
    AloneFinding f;
    f.host.current = 1;
    const PaneViews& pane = f.host.pane(1)->views();
    const Rect before = pane.webView->frame();
    // Keeps the pane's current frame so the shared Done can put it back later.
    f.finding->keepPanePlaces();
    pane.webView->setFrame(Rect(0, 44, 768, 500));
    // A place kept already stays: the frame the search laid out is not kept over it.
    f.finding->keepPanePlaces();

    f.finding->searchToolBarDone();
    // The pane's layout is put back on the clock, so the frame is checked only after this advance.
    f.time.advance(1);

    EXPECT_EQ(pane.webView->frame(), before);
    EXPECT_EQ(f.host.evaluated(1, "JSL.close();"), 1);
    EXPECT_EQ(f.host.typingEnded, 1);
    // Giving the panes back their places resizes once, not once per pane.
    EXPECT_EQ(f.host.resizes, 1);
    EXPECT_FALSE(f.finding->isOpen());
}

TEST(FindOnPageAlone, TypingSearchesOnlyTheLastTextOnceItPauses)
{
    AloneFinding f;
    f.host.current = 2;
    f.host.counts["ti"] = "9";
    f.host.counts["tid"] = "5";
    auto& field = *f.finding->views().findOnPage;
    // Only the text after the last change is searched: "ti" is never searched, and "tid" is still
    // unsearched 1.5 seconds after its edit but searched by 2.5 seconds.
    f.finding->fieldChanging(field, TextRange { 0, 0 }, "ti");
    field.setText("ti");
    f.time.advance(1);
    // The range starts at offset 2 with length 0, so "d" is inserted after "ti".
    f.finding->fieldChanging(field, TextRange { 2, 0 }, "d");
    field.setText("tid");
    f.time.advance(1.5);
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("tid")), 0);

    f.time.advance(1);
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("ti")), 0);
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("tid")), 1);
    EXPECT_EQ(f.counter(), "1/5");
}

// The find fields' own delegate: Return searches the current pane from the shared field
// and only lets go of a pane's own field; a command typed in is never searched for.
TEST(FindOnPageAlone, ReturnInTheSharedFieldSearchesTheCurrentPaneAndAPanesFieldLetsGo)
{
    AloneFinding f;
    // Makes the finder the delegate of the shared field and of every pane's field, which the
    // assertion below checks.
    f.finding->connectFields();
    f.host.current = 2;
    f.host.counts["needle"] = "3";
    auto& shared = *f.finding->views().findOnPage;
    auto& own = *f.finding->views().paneFindOnPage[2];

    for (auto* field : { &shared, &own })
        ASSERT_EQ(field->delegate().get(), static_cast<TextFieldDelegate*>(f.finding.get()));

    // Returning in the shared field is expected to end this typing.
    f.host.typing = true;
    // The surrounding spaces are trimmed before searching, so the field reads "needle" afterwards.
    shared.setText("  needle ");
    EXPECT_TRUE(shared.pressReturn());
    f.time.advance(0.1);
    EXPECT_EQ(shared.text(), "needle");
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("needle")), 1);
    EXPECT_EQ(f.host.evaluated(1, FakeFindOnPageHost::countScript("needle")), 0);
    EXPECT_EQ(f.counter(), "1/3");
    EXPECT_FALSE(f.host.typing);
    EXPECT_EQ(f.host.offlinePagesLeft, 1);

    // Text in this command form is left unsearched even though Return was pressed.
    shared.setText("lumorande://readaloud");
    shared.pressReturn();
    f.time.advance(0.1);
    EXPECT_EQ(f.host.evaluated(2, FakeFindOnPageHost::countScript("lumorande://readaloud")), 0) << "a command is not searched for";

    // Return in a pane's own field only lets go of focus; pane 3 is sent no count script.
    ASSERT_TRUE(own.becomeFirstResponder());
    own.setText("reef");
    own.pressReturn();
    f.time.advance(0.1);
    EXPECT_FALSE(own.isFirstResponder());
    EXPECT_EQ(f.host.evaluated(3, FakeFindOnPageHost::countScript("reef")), 0);
}

TEST(FindOnPageAlone, ClearingAFindFieldClearsItsPanesMarks)
{
    struct Case {
        const char* name;
        int field; // 0 for the shared field, else the pane whose own field it is
        int searched;
        int selectionsCleared;
    };
    // Both cases clear marks in the searched pane, but only the shared field also clears the page
    // selection.
    const Case cases[] = {
        { "the shared field, in the current pane", 0, 2, 1 },
        { "pane 3's own field, in pane 3", 3, 3, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneFinding f;
        f.finding->connectFields();
        f.host.current = 2;
        f.find(c.searched, "shell");
        auto& field = c.field ? *f.finding->views().paneFindOnPage[static_cast<std::size_t>(c.field - 1)] : *f.finding->views().findOnPage;
        field.setText("shell");

        EXPECT_TRUE(field.pressClearButton());
        f.time.advance(0.1);
        EXPECT_EQ(field.text(), "");
        // Clearing sends the count script with empty words to the pane that was searched.
        EXPECT_EQ(f.host.evaluated(c.searched, FakeFindOnPageHost::countScript("")), 1);
        EXPECT_EQ(f.host.selectionsCleared, c.selectionsCleared);
    }
}

TEST(FindOnPageAlone, TheSharedFieldOpensTheBarAndItsEndClosesTheMarksOnlyThePadEditsAPanesField)
{
    // The bar and its marks behave the same on both devices; only the typing hand-off and a pane's
    // field differ.
    for (bool pad : { true, false }) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        AloneFinding f;
        f.finding->connectFields();
        f.host.pad = pad;
        f.host.current = 1;
        auto& shared = *f.finding->views().findOnPage;
        auto& own = *f.finding->views().paneFindOnPage[0];
        f.finding->views().searchToolBar->setHidden(true);

        // Focusing the shared field shows the hidden bar and sends JSL.main() to the current pane.
        ASSERT_TRUE(shared.becomeFirstResponder());
        f.time.advance(0.1);
        EXPECT_FALSE(f.finding->views().searchToolBar->isHidden());
        EXPECT_EQ(f.host.evaluated(1, "JSL.main();"), 1);
        EXPECT_EQ(f.host.typing, pad) << "the tablet's keyboard holds the launcher's typing";

        // Ending the shared field's editing ends the typing and closes the current pane's marks.
        ASSERT_TRUE(shared.resignFirstResponder());
        f.time.advance(1);
        EXPECT_FALSE(f.host.typing);
        EXPECT_EQ(f.host.typingEnded, 1);
        EXPECT_EQ(f.host.evaluated(1, "JSL.close();"), 1);

        // A pane's own field takes focus only on a tablet.
        EXPECT_EQ(own.becomeFirstResponder(), pad);
        own.resignFirstResponder();
        f.time.advance(1);
        // The count stays at 1 from the shared field's end, so the pane field added no end of
        // typing.
        EXPECT_EQ(f.host.typingEnded, 1) << "a pane's own field leaves the shared bar alone";
    }
}
