/*
 * Tests of the text inputs check several behaviours: keyboard notifications as focus moves, a
 * field's delegate approving each edit, selections counted in UTF-16 units, content size and
 * scrolling, undo runs, the undo manager itself, and the cut, copy and paste actions. KeyboardLog
 * and TestPasteboard are scoped helpers. Each hooks a global while it lives and unhooks it in its
 * destructor, so it must be declared before the views whose events it should see.
 * RefusingFieldDelegate records every range it is asked about and vetoes chosen edits.
 */
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Records each keyboard notification for as long as it lives, with names and frames kept in step
// so that index i of both comes from the same notification. Any name other than will-show is
// logged as "hide". The observer captures this, so a log must stay where it was built.
struct KeyboardLog {
    KeyboardLog()
    {
        token = KeyboardNotifications::addObserver([this](const KeyboardNotification& n) {
            names.push_back(n.name == kKeyboardWillShowNotification ? "show" : "hide");
            // at() throws on a notification without an end frame rather than logging a default
            // rectangle.
            frames.push_back(KeyboardNotifications::frameFromValue(n.userInfo.at(kKeyboardFrameEndUserInfoKey)));
        });
    }
    ~KeyboardLog() { KeyboardNotifications::removeObserver(token); }
    std::vector<std::string> names;
    std::vector<Rect> frames;
    KeyboardNotifications::Token token;
};

// Refuses only the replacement string "x", and refuses to end editing while allowEnd is false. The
// range of every change it is asked about, allowed or not, is kept in ranges.
class RefusingFieldDelegate : public TextFieldDelegate {
public:
    std::optional<bool> textFieldShouldEndEditing(TextField&) override { return allowEnd; }
    std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(
        TextField&, TextRange range, const std::string& s) override
    {
        ranges.push_back(range);
        return s != "x";
    }
    bool allowEnd { true };
    std::vector<TextRange> ranges;
};

}

TEST(Keyboard, NotificationsFollowFocusBetweenTextInputs)
{
    testsupport::VirtualTime time;
    KeyboardLog log;
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    auto field = TextField::create(Rect(0, 0, 200, 30));
    auto editor = TextView::create(Rect(0, 100, 700, 500));
    window->addSubview(field);
    window->addSubview(editor);

    // A tap on the field focuses it and the keyboard shows at the bottom of the screen.
    TouchSynthesizer fingers(window);
    fingers.tap({ 10, 10 });
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_EQ(log.names, (std::vector<std::string> { "show" }));
    // The keyboard is 264 high and sits flush with the bottom of the 1024-high window, so its top
    // is at 760.
    EXPECT_EQ(log.frames[0], Rect(0, 1024 - 264, 768, 264));

    // Moving focus to the editor keeps the keyboard up: only a new will-show.
    EXPECT_TRUE(editor->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(log.names, (std::vector<std::string> { "show", "show" }));

    EXPECT_TRUE(editor->resignFirstResponder());
    EXPECT_EQ(log.names.back(), "hide");
    // The hide notification's end frame starts at y 1024, just below the window.
    EXPECT_EQ(log.frames.back().origin.y, 1024);

    // A delegate that refuses to end editing keeps the focus and the keyboard.
    auto delegate = std::make_shared<RefusingFieldDelegate>();
    field->setDelegate(delegate);
    field->becomeFirstResponder();
    delegate->allowEnd = false;
    // The field's refusal to end editing makes the editor's bid for focus fail, and no
    // notification is logged for it.
    EXPECT_FALSE(editor->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    window->endEditing(true);
    // The entries are: the tap, the move to the editor, the resign, the field refocused, then
    // endEditing. The refused move adds nothing.
    EXPECT_EQ(log.names, (std::vector<std::string> { "show", "show", "hide", "show", "hide" }));
}

TEST(TextField, TypingAsksTheDelegateAndTheReturnKeyNeedsText)
{
    auto field = TextField::create();
    auto delegate = std::make_shared<RefusingFieldDelegate>();
    field->setDelegate(delegate);
    field->setEnablesReturnKeyAutomatically(true);
    int returns = 0;
    field->addTarget(
        {}, "didPressReturn", [&](Control&) { ++returns; }, ControlEventEditingDidEndOnExit);

    // With enablesReturnKeyAutomatically set, return is refused while the text is empty, and no
    // EditingDidEndOnExit target runs.
    EXPECT_FALSE(field->pressReturn());
    // "h" plus a four-byte emoji is 1 + 2 = 3 UTF-16 units, so the caret ends at 3.
    EXPECT_TRUE(field->insertText("h\xF0\x9F\x98\x80"));
    EXPECT_FALSE(field->insertText("x"));
    EXPECT_EQ(field->text(), "h\xF0\x9F\x98\x80");
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 0 }));
    // Deleting after an emoji removes both of its UTF-16 units.
    EXPECT_TRUE(field->deleteBackward());
    // The emoji spans units 1 and 2, so the delegate is asked about { 1, 2 }, never half of the
    // pair.
    EXPECT_EQ(delegate->ranges.back(), (TextRange { 1, 2 }));
    EXPECT_EQ(field->text(), "h");
    EXPECT_TRUE(field->pressReturn());
    EXPECT_EQ(returns, 1);
    field->setSecureTextEntry(true);
    // Secure entry shows one bullet for the single character left.
    EXPECT_EQ(field->displayText(), "\u2022");
}

TEST(TextView, SelectionsCountUTF16UnitsAndNeverSplitAPair)
{
    auto view = TextView::create(Rect(0, 0, 300, 200));
    view->setText("a\xF0\x9F\x98\x80"
                  "b");
    // "a" (1 unit), the emoji (2 units) and "b" (1 unit) give a length of 4.
    EXPECT_EQ(view->length(), 4u);
    EXPECT_EQ(view->selectedRange(), (TextRange { 4, 0 }));
    // Each case gives the range asked and the range kept. A location inside the pair moves back to
    // 1, an end inside it is cut to 1, a length past the end is clamped to 4, and a location past
    // the end becomes a caret at 4.
    struct Case {
        TextRange asked;
        TextRange kept;
        const char* selected;
    } cases[] = {
        { { 1, 2 }, { 1, 2 }, "\xF0\x9F\x98\x80" },
        { { 2, 0 }, { 1, 0 }, "" },
        { { 0, 2 }, { 0, 1 }, "a" },
        { { 3, 10 }, { 3, 1 }, "b" },
        { { 99, 1 }, { 4, 0 }, "" },
    };
    for (const auto& c : cases) {
        view->setSelectedRange(c.asked);
        EXPECT_EQ(view->selectedRange(), c.kept) << c.asked.location << "," << c.asked.length;
        EXPECT_EQ(view->selectedText(), c.selected);
    }
    view->setSelectedRange({ 1, 2 });
    // Replacing the two-unit emoji with "#" leaves the caret just after it, at 2.
    view->insertText("#");
    EXPECT_EQ(view->text(), "a#b");
    EXPECT_EQ(view->selectedRange(), (TextRange { 2, 0 }));
}

TEST(TextView, ContentSizeGrowsWithTheTextAndScrollingFollowsARange)
{
    auto view = TextView::create(Rect(0, 0, 216, 100));
    view->setFont(Font("Helvetica", 20));
    double empty = view->contentSize().height;
    // 400 letters cannot fit one line of a 216-wide view, so they wrap and the height grows.
    view->setText(std::string(400, 'w'));
    EXPECT_GT(view->contentSize().height, empty);
    EXPECT_EQ(view->contentSize(), view->contentSizeForText());
    view->scrollRangeToVisible({ view->length(), 0 });
    EXPECT_GT(view->contentOffset().y, 0);
    EXPECT_LE(view->contentOffset().y, view->maximumContentOffset().y);
    view->scrollRangeToVisible({ 0, 0 });
    // Scrolling back to the start must return the offset exactly to 0.
    EXPECT_EQ(view->contentOffset().y, 0);
}

TEST(TextView, TypingRunsUndoAsOneStepWithinTheLevels)
{
    auto view = TextView::create(Rect(0, 0, 300, 200));
    UndoManager& undo = view->undoManager();
    // Only the two newest undo steps are kept.
    undo.setLevelsOfUndo(2);
    view->insertText("a");
    view->insertText("b");
    view->insertText("c");
    // a, b, c and the delete form one run, ending as "ab".
    view->deleteBackward();
    // Moving the caret ends the run; the next typing is a step of its own.
    view->setSelectedRange({ 0, 0 });
    view->insertText("X");
    view->setSelectedRange({ 3, 0 });
    view->insertText("!");
    EXPECT_EQ(view->text(), "Xab!");
    // Three runs with two levels: the oldest fell off.
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(view->text(), "Xab");
    undo.undo();
    EXPECT_EQ(view->text(), "ab");
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(view->text(), "Xab");
    undo.redo();
    EXPECT_EQ(view->text(), "Xab!");
    EXPECT_FALSE(undo.canRedo());
    // New typing after an undo clears the redo steps.
    undo.undo();
    view->insertText("?");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(view->text(), "Xab?");
}

TEST(TextView, ARunThatDeletesPastItsStartUndoesAndRedoesAcrossParagraphs)
{
    // The run starts inside the second paragraph, types, then deletes back over what it
    // typed, the emoji and the line feed before it, and types again: undo and redo must
    // give back each text exactly, and offsets must stay right for the paragraphs after.
    const std::string original = "one\n\xF0\x9F\x98\x80two\nthr\xC3\xA9\xC3\xA9";
    auto view = TextView::create(Rect(0, 0, 300, 200));
    view->setText(original);
    // "one\n" is units 0 to 3 and the emoji is units 4 and 5, so 6 lies just after it.
    view->setSelectedRange({ 6, 0 }); // after the emoji
    view->insertText("ab");
    for (int i = 0; i < 5; ++i)
        view->deleteBackward(); // b, a, the emoji's pair, the line feed, e
    view->insertText("N\n");
    const std::string typed = "onN\ntwo\nthr\xC3\xA9\xC3\xA9";
    ASSERT_EQ(view->text(), typed);
    EXPECT_EQ(view->selectedRange(), (TextRange { 4, 0 }));
    // "onN\n", "two\n" and "thr" plus two é's give 4 + 4 + 5 = 13 units, so the é's sit at 11 and
    // 12.
    EXPECT_EQ(view->length(), 13u);
    view->setSelectedRange({ 11, 2 });
    EXPECT_EQ(view->selectedText(), "\xC3\xA9\xC3\xA9");

    UndoManager& undo = view->undoManager();
    undo.undo();
    EXPECT_EQ(view->text(), original);
    // Undo puts the caret back where the run began, and the emoji's two extra units move the é's
    // back to 13 and 14.
    EXPECT_EQ(view->selectedRange(), (TextRange { 6, 0 }));
    EXPECT_EQ(view->length(), 15u);
    undo.redo();
    EXPECT_EQ(view->text(), typed);
    undo.undo();
    EXPECT_EQ(view->text(), original);
    view->setSelectedRange({ 13, 2 });
    EXPECT_EQ(view->selectedText(), "\xC3\xA9\xC3\xA9");
}

TEST(UndoManager, GroupsUndoTogetherAndWhatUndoRegistersBecomesRedo)
{
    UndoManager undo;
    int value = 0;
    // set is a std::function so that the undo it registers can call set again by reference.
    // Running that undo therefore registers the inverse step, and this becomes the redo.
    std::function<void(int)> set = [&](int v) {
        int old = value;
        value = v;
        undo.registerUndo([&set, old] { set(old); });
    };
    undo.beginUndoGrouping();
    set(1);
    set(2);
    undo.endUndoGrouping();
    set(3);
    // The grouped set(1) and set(2) count as one step, and set(3) as a second.
    EXPECT_EQ(undo.undoCount(), 2u);
    undo.undo();
    EXPECT_EQ(value, 2);
    undo.undo();
    // Undoing the group reverses both sets: 2 goes back to 1 and then to 0.
    EXPECT_EQ(value, 0);
    undo.redo();
    EXPECT_EQ(value, 2);
    // A step whose target is gone does nothing.
    auto target = std::make_shared<int>(0);
    // This step is tied to target, and it is skipped once target has been released.
    undo.registerUndo(target, [&] { value = 99; });
    target.reset();
    undo.undo();
    EXPECT_EQ(value, 2);
}

namespace {

// A pasteboard for the text inputs that a test can see into.
struct TestPasteboard {
    // nullopt stands for a pasteboard holding no text, which is distinct from an empty string.
    std::optional<std::string> text;
    TestPasteboard()
    {
        textediting::setTextPasteboard({ [this] { return text; }, [this](const std::string& value) { text = value; } });
    }
    // Installing an empty pasteboard on destruction leaves no getter or setter pointing at this
    // object.
    ~TestPasteboard() { textediting::setTextPasteboard({}); }
};

}

TEST(TextInputs, EditActionsCutCopyPasteAndSelect)
{
    struct Case {
        const char* action;
        bool secure;
        TextRange selection;
        std::optional<std::string> pasteboardBefore;
        bool performed;
        const char* textAfter;
        TextRange selectionAfter;
        std::optional<std::string> pasteboardAfter;
    };
    // Each case shows the following. A field's paste turns a line break into a space, and the
    // caret lands at 5 + 6 = 11. An empty pasteboard or an empty selection refuses paste or copy.
    // select: takes the word around 8, { 6, 5 }. Secure fields refuse copy and cut, and leave the
    // pasteboard alone.
    const Case cases[] = {
        { "copy:", false, { 0, 5 }, std::nullopt, true, "hello world", { 0, 5 }, "hello" },
        { "cut:", false, { 0, 6 }, std::nullopt, true, "world", { 0, 0 }, "hello " },
        { "delete:", false, { 5, 6 }, "kept", true, "hello", { 5, 0 }, "kept" },
        { "paste:", false, { 5, 0 }, ",\nthen", true, "hello, then world", { 11, 0 }, ",\nthen" },
        { "paste:", false, { 0, 5 }, "", false, "hello world", { 0, 5 }, "" },
        { "select:", false, { 8, 0 }, std::nullopt, true, "hello world", { 6, 5 }, std::nullopt },
        { "selectAll:", false, { 2, 0 }, std::nullopt, true, "hello world", { 0, 11 }, std::nullopt },
        { "copy:", false, { 3, 0 }, "kept", false, "hello world", { 3, 0 }, "kept" },
        { "copy:", true, { 0, 5 }, "kept", false, "hello world", { 0, 5 }, "kept" },
        { "cut:", true, { 0, 5 }, "kept", false, "hello world", { 0, 5 }, "kept" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.secure ? " secure" : ""));
        // Each case gets a fresh pasteboard, which is uninstalled at the end of its iteration.
        TestPasteboard pasteboard;
        pasteboard.text = c.pasteboardBefore;
        auto field = TextField::create(Rect(0, 0, 200, 30));
        field->setText("hello world");
        field->setSecureTextEntry(c.secure);
        field->setSelectedRange(c.selection);
        // The answer to can-perform must match whether the action really ran.
        EXPECT_EQ(field->canPerformAction_withSender(c.action, nullptr), c.performed);
        EXPECT_EQ(field->performAction(c.action, nullptr), c.performed);
        EXPECT_EQ(field->text(), c.textAfter);
        EXPECT_EQ(field->selectedRange(), c.selectionAfter);
        EXPECT_EQ(pasteboard.text, c.pasteboardAfter);
    }

    // A text view keeps pasted line breaks, and undoes and redoes through its manager.
    TestPasteboard pasteboard;
    pasteboard.text = "one\ntwo";
    auto view = TextView::create(Rect(0, 0, 200, 200));
    // A new view has nothing to undo, so undo: is not offered.
    EXPECT_FALSE(view->canPerformAction_withSender("undo:", nullptr));
    ASSERT_TRUE(view->becomeFirstResponder());
    view->insertText("x");
    EXPECT_TRUE(view->performAction("paste:", nullptr));
    EXPECT_EQ(view->text(), "xone\ntwo");
    // The paste and the earlier typing undo as separate steps: the first undo leaves "x", the
    // second leaves "".
    EXPECT_TRUE(view->performAction("undo:", nullptr));
    EXPECT_EQ(view->text(), "x");
    EXPECT_TRUE(view->performAction("undo:", nullptr));
    EXPECT_EQ(view->text(), "");
    EXPECT_TRUE(view->performAction("redo:", nullptr));
    EXPECT_EQ(view->text(), "x");
    view->resignFirstResponder();
}
