/*
 * Checks each shape of the document window through the shared Editor fixture: full pane, sticky
 * note, folded button, full screen and closed. Each test calls the editor's toggles or taps its
 * tool bar buttons, advances the fixture's virtual time past the animations, and then compares
 * frames, visibility, opacity and stacking order. Frames groups the four frames a shape sets, so a
 * return to the full pane is checked in one comparison. isFrontmost checks stacking by walking up
 * the superviews, and openOptionsSheet and choose reach the options sheet the way a tap would.
 */
#include "EditorFixture.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using editortest::Editor;

namespace {

// The four frames a shape change moves, compared as one value; the defaulted == compares each Rect
// member by member.
struct Frames {
    Rect window, toolbar, title, text;
    bool operator==(const Frames&) const = default;
};

// A snapshot taken when called; later layout does not change a Frames already taken.
Frames framesOf(DocumentEditor& document)
{
    return { document.documentWindow()->frame(), document.toolBar()->frame(), document.titleField()->frame(),
        document.textView()->frame() };
}

// In front of everything on the main screen: the window in front of its screen, and the
// screen in front of the panes.
bool isFrontmost(const View& view)
{
    // Starts at the view itself and climbs one superview per step until the root, which has none.
    const View* layer = &view;
    for (auto parent = layer->superview(); parent; layer = parent.get(), parent = parent->superview()) {
        // At every level the current layer must be its parent's last subview, the one drawn on
        // top; the empty check keeps back() off an empty list. A view with no superview passes at
        // once.
        if (parent->subviews().empty() || parent->subviews().back().get() != layer)
            return false;
    }
    return true;
}

// The options button of the document tool bar, found by the action it sends.
std::shared_ptr<ActionSheet> openOptionsSheet(DocumentEditor& document)
{
    // Looks only at the tool bar's direct subviews, so a button nested deeper is not found.
    for (auto& view : document.toolBar()->subviews()) {
        auto button = std::dynamic_pointer_cast<Button>(view);
        if (!button)
            continue;
        auto actions = button->actionsForControlEvent(ControlEventTouchUpInside);
        if (std::find(actions.begin(), actions.end(), "scribelToolbarOptions") == actions.end())
            continue;
        // Fires the button as a tap would and returns the newest visible sheet, or null when the
        // tap showed none; only the first matching button is tried.
        button->sendActionsForControlEvents(ControlEventTouchUpInside);
        auto sheets = ActionSheet::visibleSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
    return nullptr;
}

void choose(ActionSheet& sheet, const std::string& title)
{
    // Taps the first button whose title matches exactly; a missing title records a failure but
    // lets the test run on.
    for (int i = 0; i < static_cast<int>(sheet.numberOfButtons()); ++i) {
        if (sheet.buttonTitleAtIndex(i) == title) {
            sheet.tapButton(i);
            return;
        }
    }
    ADD_FAILURE() << "no button " << title;
}

}

TEST(DocumentWindow, StickyNoteFloatsOverThePanesAndGrowsBackToExactlyTheFullPane)
{
    Editor editor;
    auto& document = editor.document();
    const Frames full = framesOf(document);
    // The window is laid out as the full pane even though the flag is clear, which is why the
    // first toggle below shrinks it.
    ASSERT_FALSE(document.isscribelMaximized()) << "start-up leaves the flag clear";

    // The interface's window is the full pane, so the first toggle makes a sticky note.
    document.setNoteOrigin(Point { 120, 160 });
    document.maximizeMinimizeScribel();
    // Two seconds of virtual time let the toggle's animation finish before any frame is read.
    editor.env.time.advance(2.0);
    EXPECT_FALSE(document.isscribelMaximized());
    // The note takes the origin set just before and a fixed 425 by 270 size.
    EXPECT_EQ(document.documentWindow()->frame(), Rect(120, 160, 425, 270));
    EXPECT_FALSE(document.documentWindow()->isOpaque());
    EXPECT_TRUE(isFrontmost(*document.documentWindow()));
    EXPECT_FALSE(document.stickyNotePaper()->isHidden());
    EXPECT_DOUBLE_EQ(document.toolBar()->alpha(), 0.75);
    EXPECT_EQ(document.textView()->frame(), Rect(55, 65, 395, 180));
    EXPECT_FALSE(document.titleField()->isUserInteractionEnabled());

    // Moved by the user, then grown: the note's origin is remembered as integers.
    document.documentWindow()->setFrame(Rect(201.7, 99.2, 425, 270));
    document.maximizeMinimizeScribel();
    editor.env.time.advance(2.0);
    EXPECT_TRUE(document.isscribelMaximized());
    // From 201.7 and 99.2 the remembered origin keeps only 201 and 99; the fractions are dropped.
    EXPECT_EQ(document.noteOrigin().x, 201);
    EXPECT_EQ(document.noteOrigin().y, 99);
    EXPECT_TRUE(document.stickyNotePaper()->isHidden());
    EXPECT_DOUBLE_EQ(document.toolBar()->alpha(), 1.0);
    EXPECT_TRUE(document.titleField()->isUserInteractionEnabled());
    EXPECT_FALSE(isFrontmost(*document.documentWindow()));
    Frames back = framesOf(document);
    back.text = full.text; // the text view's height follows the editing state
    // Every other frame, window, tool bar and title, must match the full pane exactly.
    EXPECT_EQ(back, full);
    // The swap above hid the text frame from the comparison, so its x origin is checked on its own
    // against the live view.
    EXPECT_EQ(document.textView()->frame().origin.x, full.text.origin.x);
}

TEST(DocumentWindow, FoldingAFullPaneMakesANoteFirstAndUnfoldingGivesItBack)
{
    Editor editor;
    auto& document = editor.document();
    document.setNoteOrigin(Point { 80, 300 });
    // Marking the window as the full pane sends the fold through its full-pane path, which makes a
    // note before folding.
    document.setScribelMaximized(true);

    document.minimizeScribelToolbar();
    // Right after the call the window is still shown while it shrinks; the folded button appears
    // only once 0.3 seconds pass.
    EXPECT_FALSE(document.documentWindow()->isHidden()) << "it shrinks away first";
    EXPECT_TRUE(document.foldedButton()->isHidden());
    editor.env.time.advance(0.3);
    EXPECT_TRUE(document.documentWindow()->isHidden());
    EXPECT_FALSE(document.isscribelMaximized());
    EXPECT_FALSE(document.foldedButton()->isHidden());
    EXPECT_FALSE(document.textView()->isHidden()) << "ready for the next unfolding";

    // The folded button brings the note back where it was.
    document.foldedButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_TRUE(document.foldedButton()->isHidden());
    EXPECT_FALSE(document.documentWindow()->isHidden());
    editor.env.time.advance(0.3);
    // The origin set at the start comes back with the note's fixed size, though the window was the
    // full pane when folded.
    EXPECT_EQ(document.documentWindow()->frame(), Rect(80, 300, 425, 270));
    EXPECT_EQ(document.textView()->frame(), Rect(55, 65, 395, 180));
    EXPECT_FALSE(document.titleField()->isHidden());
    EXPECT_FALSE(document.toolBar()->isHidden());
}

TEST(DocumentWindow, OptionsSheetOffersTheDocumentCommandsAndReachesTheShapes)
{
    Editor editor;
    auto& document = editor.document();
    document.textView()->setText("Copy these words");
    auto sheet = openOptionsSheet(document);
    ASSERT_TRUE(sheet) << "the options button shows the sheet";
    std::vector<std::string> titles;
    titles.reserve(sheet->numberOfButtons());
    for (int i = 0; i < static_cast<int>(sheet->numberOfButtons()); ++i)
        titles.push_back(sheet->buttonTitleAtIndex(i));
    // The whole list is compared, so the order of the commands matters as well as their titles.
    EXPECT_EQ(titles,
        (std::vector<std::string> {
            "Send Scribel by email", "Web Preview", "Susan", "Kate", "Copy Scribel", "Toggle Full Screen", "Minimize Scribel" }));
    EXPECT_EQ(sheet->title(), "");
    // An index of -1 means the sheet has no cancel button.
    EXPECT_EQ(sheet->cancelButtonIndex(), -1);

    choose(*sheet, "Toggle Full Screen");
    editor.env.time.advance(2.0);
    // From the full pane the toggle makes a sticky note, hence the note's size.
    EXPECT_EQ(document.documentWindow()->frame().size, Size(425, 270));

    // A fresh sheet is opened for the second command rather than reusing the first.
    auto again = openOptionsSheet(document);
    ASSERT_TRUE(again);
    choose(*again, "Minimize Scribel");
    editor.env.time.advance(0.3);
    EXPECT_TRUE(document.documentWindow()->isHidden());
    EXPECT_FALSE(document.foldedButton()->isHidden());
}

// Closing from every shape puts the window away with the document still open and saved;
// opening the document from the library, or a new one, brings the window back as a note.
TEST(DocumentWindow, ClosingKeepsTheDocumentOpenAndTheLibraryBringsTheWindowBack)
{
    enum class Shape { FullPane, StickyNote, FullScreenEditor };
    for (Shape shape : { Shape::FullPane, Shape::StickyNote, Shape::FullScreenEditor }) {
        // The trace shows the shape's enum value as an integer.
        SCOPED_TRACE(static_cast<int>(shape));
        // A new fixture for each shape, so no shape inherits frames or flags from the one before.
        Editor editor;
        auto& document = editor.document();
        const long open = editor.tag();
        ASSERT_NE(open, DocumentEditor::kNoOpenDocumentTag);
        // Set before any shape change, so the reopened note lands at 90, 140 whichever shape was
        // closed.
        document.setNoteOrigin(Point { 90, 140 });
        // Taken before any shape change, for the final check that growing the note gives back this
        // full pane.
        const Frames full = framesOf(document);
        if (shape == Shape::StickyNote) {
            document.maximizeMinimizeScribel();
            editor.env.time.advance(2.0);
        } else if (shape == Shape::FullScreenEditor) {
            document.didPressFullEditorScreen();
            // Full screen gets 3.5 seconds, longer than the other shapes, before typing.
            editor.env.time.advance(3.5);
        }
        editor.type(" kept on closing");

        document.closeButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
        // Read before any time passes, so the text must have been saved by the close itself and
        // not by a typing pause.
        EXPECT_NE(editor.record(open).scribelContent.value_or("").find("kept on closing"), std::string::npos) << "saved at once";
        EXPECT_FALSE(document.isFullScreen());
        // Hidden after 0.2 seconds, and checked again after a further 0.1 so that a later layout
        // pass does not show it again.
        editor.env.time.advance(0.2);
        EXPECT_TRUE(document.documentWindow()->isHidden());
        EXPECT_FALSE(document.isscribelMaximized());
        editor.env.time.advance(0.1);
        EXPECT_TRUE(document.documentWindow()->isHidden()) << "laid out again, still hidden";
        EXPECT_EQ(editor.tag(), open) << "the document stays open";

        // Opening the same document from the launcher is what brings the window back.
        editor.screen.tapLauncherIcon(static_cast<int>(open), "scribel");
        EXPECT_FALSE(document.documentWindow()->isHidden());
        editor.env.time.advance(0.3);
        EXPECT_EQ(document.documentWindow()->frame(), Rect(90, 140, 425, 270));
        EXPECT_FALSE(document.textView()->isHidden());
        EXPECT_FALSE(document.toolBar()->isHidden());
        EXPECT_NE(document.textView()->text().find("kept on closing"), std::string::npos);

        // Grown again, it is the full pane it was before closing.
        document.maximizeMinimizeScribel();
        editor.env.time.advance(2.0);
        EXPECT_EQ(document.documentWindow()->frame(), full.window);
    }
}

TEST(DocumentWindow, ANewDocumentOpensTheClosedWindow)
{
    Editor editor;
    auto& document = editor.document();
    document.closeScribel();
    editor.env.time.advance(0.3);
    ASSERT_TRUE(document.documentWindow()->isHidden());
    // The window was fully closed and hidden beforehand; a new document reopens it and puts the
    // caret in the title.
    document.createNewScribel();
    EXPECT_FALSE(document.documentWindow()->isHidden());
    EXPECT_TRUE(document.titleField()->isFirstResponder());
}

TEST(DocumentWindow, ThePhoneNoteFitsItsNarrowScreen)
{
    // The phone idiom, where a note made at the tablet's origin would pass the right edge.
    Editor editor(DeviceIdiom::Phone);
    auto& document = editor.document();
    document.maximizeMinimizeScribel();
    editor.env.time.advance(2.0);
    const Rect note = document.documentWindow()->frame();
    EXPECT_LE(note.maxX(), editor.screen.view()->bounds().width()) << "the tablet's remembered origin would leave it off the edge";
    const Rect text = document.textView()->frame();
    // Text view and tool bar frames are in the note's own coordinates, so they are bounded by its
    // width and height, not by the screen.
    EXPECT_LE(text.maxX(), note.width());
    EXPECT_LE(text.maxY(), note.height());
    EXPECT_LE(document.toolBar()->frame().maxX(), note.width());
}

// The way out of full screen is on the document tool bar, which stays on the screen there
// and keeps its place afterwards.
TEST(DocumentWindow, FullScreenKeepsTheDocumentToolbarAndItsWayBack)
{
    Editor editor;
    auto& document = editor.document();
    // The tool bar's frame before full screen, compared both in full screen and after leaving it.
    const Rect home = document.toolBar()->frame();
    document.didPressFullEditorScreen();
    editor.env.time.advance(0.5);
    EXPECT_EQ(document.toolBar()->frame(), home);
    ASSERT_FALSE(document.leaveFullScreenButton()->isHidden());
    // Converted to window coordinates, so a negative minY would mean the button sits above the top
    // of the screen.
    const Rect exit = document.leaveFullScreenButton()->convertRectToView(document.leaveFullScreenButton()->bounds(), nullptr);
    EXPECT_GE(exit.minY(), 0) << "the Back button is on the screen";

    document.leaveFullScreenButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    editor.env.time.advance(0.5);
    EXPECT_FALSE(document.isFullScreen());
    EXPECT_EQ(document.toolBar()->frame(), home);
}
