/*
 * Routes the window's key events and a GtkIMContext to whichever text field or text view is the
 * first responder. keyEvent first turns Control shortcuts into responder actions, then lets the
 * input method filter the key, and only then handles editing and caret keys itself. Committed text
 * and the input method's surrounding-text requests go through the same TextInput wrapper, and each
 * edit ends with driver.notifyTurn(). The input method is reset on the first key event after the
 * first responder changes, and when focus leaves, so text being composed for one input is dropped
 * rather than carried over.
 */
#include "platform/gtk/KeyboardInput.h"

#include "platform/foundation/Text.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <optional>
#include <vector>

namespace platform::gtk {

namespace {

// The first responder as a text input: a field or a text view, never both.
struct TextInput {
    std::shared_ptr<TextField> field;
    std::shared_ptr<TextView> textView;

    // Both casts fail for any other kind of responder, or when there is none, leaving a wrapper
    // that tests false; every other member assumes it tests true.
    static TextInput current()
    {
        auto responder = Responder::firstResponder();
        return { std::dynamic_pointer_cast<TextField>(responder), std::dynamic_pointer_cast<TextView>(responder) };
    }
    explicit operator bool() const { return field || textView; }
    // Dereferences textView whenever field is null, so callers must test the wrapper first.
    View& view() const { return field ? static_cast<View&>(*field) : static_cast<View&>(*textView); }
    const std::string& text() const { return field ? field->text() : textView->text(); }
    // Selections are in UTF-16 offsets, while text() is UTF-8 bytes; the callers below convert
    // between the two with text::utf8Offset and text::utf16Offset.
    TextRange selection() const { return field ? field->selectedRange() : textView->selectedRange(); }
    void select(TextRange range) const
    {
        if (field)
            field->setSelectedRange(range);
        else
            textView->setSelectedRange(range);
    }
    void insert(const std::string& string) const
    {
        if (field)
            field->insertText(string);
        else
            textView->insertText(string);
    }
    void replace(TextRange range, const std::string& string) const
    {
        if (field)
            field->replaceRange(range, string);
        else
            textView->replaceRange(range, string);
    }
    // Only a text view scrolls to its caret; a field is left as it is.
    void showCaret() const
    {
        if (textView)
            textView->scrollCaretToVisible();
    }
};

}

struct KeyboardInput::Impl {
    GtkWidget* client;
    RunLoopGLib& driver;
    // Maps a rect in a view's coordinates into the client widget's, for the input method's cursor
    // location.
    std::function<Rect(const View&, const Rect&)> toClient;
    GObjectPtr<GtkIMContext> im;
    // Cleared first in the destructor, so no handler runs against an Impl that is going away.
    std::vector<SignalConnection> signals;
    // Held weakly so that following the responder never keeps it alive.
    std::weak_ptr<Responder> lastResponder;
    // The fixed end of a selection made with Shift.
    std::size_t anchor { 0 };
    // Records whether focus_in was sent, so focusIn and focusOut each reach the input method only
    // once per change.
    bool focused { false };

    // Runs on every key event; when the first responder differs from the last one seen, the reset
    // drops any composition pending for the old input.
    void followResponder()
    {
        auto responder = Responder::firstResponder();
        if (responder != lastResponder.lock()) {
            gtk_im_context_reset(im.get());
            lastResponder = responder;
        }
    }

    // Width and height are raised to at least 1, so a zero-width caret still gives the input
    // method a non-empty area; the coordinates are truncated to int.
    void placeCursor(const TextInput& input)
    {
        GdkRectangle area;
        const Rect caret = toClient(input.view(), textinput::caretRect(input.view()));
        area.x = int(caret.minX());
        area.y = int(caret.minY());
        area.width = std::max(1, int(caret.width()));
        area.height = std::max(1, int(caret.height()));
        gtk_im_context_set_cursor_location(im.get(), &area);
    }

    // Null or empty commits are ignored; otherwise the text goes through the input's insertText
    // and the caret is brought into view.
    void commit(const char* text)
    {
        auto input = TextInput::current();
        if (!input || !text || !*text)
            return;
        input.insert(text);
        input.showCaret();
        driver.notifyTurn();
    }

    // Hands over the whole text with the cursor at the selection's end and the anchor at its
    // start, both as byte offsets; answering false tells GTK no surrounding text is available.
    bool retrieveSurrounding()
    {
        auto input = TextInput::current();
        if (!input)
            return false;
        const std::string& text = input.text();
        const TextRange selection = input.selection();
        gtk_im_context_set_surrounding_with_selection(im.get(), text.c_str(), int(text.size()),
            int(text::utf8Offset(text, selection.end())), int(text::utf8Offset(text, selection.location)));
        return true;
    }

    bool deleteSurrounding(int offset, int characters)
    {
        auto input = TextInput::current();
        if (!input || characters <= 0)
            return false;
        // Offsets and counts are in characters (code points) from the caret.
        const std::string& text = input.text();
        // The count starts from the start of the selection, taken in UTF-8 bytes.
        std::size_t caret = text::utf8Offset(text, input.selection().location);
        // Steps count code points forward or backward from a byte offset by skipping UTF-8
        // continuation bytes (10xxxxxx), stopping at 0 or at the text's end. Example: in "aéb" (a
        // at 0, é at 1 and 2, b at 3), stepping 2 from byte 0 gives 1 and then 3.
        auto stepBytes = [&](std::size_t byte, int count) {
            while (count > 0 && byte < text.size()) {
                ++byte;
                while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
                    ++byte;
                --count;
            }
            while (count < 0 && byte > 0) {
                --byte;
                while (byte > 0 && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
                    --byte;
                ++count;
            }
            return byte;
        };
        // A negative offset starts the deletion before the caret; characters then counts forward
        // from that start.
        const std::size_t start = stepBytes(caret, offset);
        const std::size_t end = stepBytes(start, characters);
        // The byte bounds go back to UTF-16 offsets for replaceRange, and an empty string deletes
        // the span.
        input.replace({ text::utf16Offset(text, start), text::utf16Offset(text, end) - text::utf16Offset(text, start) }, {});
        driver.notifyTurn();
        return true;
    }

    // Moves a field's caret to `to`, or with Shift extends the selection from its anchor.
    void moveCaret(const TextInput& input, std::size_t to, bool extend)
    {
        const TextRange selection = input.selection();
        if (!extend) {
            input.select({ to, 0 });
            anchor = to;
            return;
        }
        // The anchor falls back to the selection's start when nothing is selected, or when the
        // selection was changed elsewhere and the stored anchor is at neither end. Example:
        // selection {3,4} with anchor 7 (its end), extended to 9, gives {7,2}.
        if (selection.length == 0 || (anchor != selection.location && anchor != selection.end()))
            anchor = selection.location;
        input.select({ std::min(anchor, to), std::max(anchor, to) - std::min(anchor, to) });
    }

    // The caret keys of a text view: the view moves its own caret by the lines it shows.
    static bool textViewKey(TextView& view, guint keyval, bool shift, bool control)
    {
        using Move = TextView::CaretMove;
        // Left empty for Control+Up, Control+Down and any unlisted key, which then go unhandled.
        std::optional<Move> move;
        switch (keyval) {
        // Backspace and Delete are always consumed, even when nothing gets deleted.
        case GDK_KEY_BackSpace:
            if (control)
                view.deleteWord(Move::WordBackward);
            else
                view.deleteBackward();
            return true;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            if (control)
                view.deleteWord(Move::WordForward);
            else if (auto range = textediting::forwardDeletionRange(view.text(), view.selectedRange()); range.length)
                view.replaceRange(range, {});
            return true;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            move = control ? Move::WordBackward : Move::CharacterBackward;
            break;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            move = control ? Move::WordForward : Move::CharacterForward;
            break;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            move = control ? std::nullopt : std::optional(Move::LineUp);
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            move = control ? std::nullopt : std::optional(Move::LineDown);
            break;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            move = control ? Move::DocumentStart : Move::LineStart;
            break;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            move = control ? Move::DocumentEnd : Move::LineEnd;
            break;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            move = Move::PageUp;
            break;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            move = Move::PageDown;
            break;
        default:
            break;
        }
        if (!move)
            return false;
        // With Shift the view extends its own selection; otherwise the selection collapses.
        view.moveCaret(*move, shift ? TextView::SelectionChange::Extend : TextView::SelectionChange::Collapse);
        return true;
    }

    bool editingKey(const TextInput& input, guint keyval, bool shift, bool control)
    {
        // A text view takes every key through textViewKey except Return, Enter and Tab, which use
        // the shared handling below; fields use all of it.
        if (input.textView && keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter
            && keyval != GDK_KEY_Tab)
            return textViewKey(*input.textView, keyval, shift, control);
        const std::string& text = input.text();
        const TextRange selection = input.selection();
        // The length is in UTF-16 units, like the selection, so End and the clamps below land on
        // the text's real end.
        const std::size_t length = text::utf16Length(text);
        // The moving end of the selection: the one away from the anchor.
        const std::size_t head = selection.length && anchor == selection.location ? selection.end() : selection.location;
        // A field is one line: its stops are the line's own, or its ends.
        auto before = [&](std::size_t at) {
            // A missing stop clamps to 0 here, or to the length in after, so Left at the start
            // stays at 0.
            auto stop = control ? textediting::previousWordStart(text, at) : textediting::previousCharacterStop(text, at);
            return stop.value_or(0);
        };
        auto after = [&](std::size_t at) {
            auto stop = control ? textediting::nextWordEnd(text, at) : textediting::nextCharacterStop(text, at);
            return stop.value_or(length);
        };
        switch (keyval) {
        case GDK_KEY_BackSpace:
            // Control+Backspace with nothing selected deletes back from head to the previous word
            // start; with a selection the input's own deleteBackward runs.
            if (control && !selection.length)
                input.replace({ before(head), head - before(head) }, {});
            else if (input.field)
                input.field->deleteBackward();
            else
                input.textView->deleteBackward();
            return true;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            if (control && !selection.length)
                input.replace({ head, after(head) - head }, {});
            else if (auto range = textediting::forwardDeletionRange(text, selection); range.length)
                input.replace(range, {});
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Control+Return is left unhandled by answering false.
            if (control)
                return false;
            // A field answers Return with pressReturn; a text view gets a newline inserted.
            if (input.field)
                input.field->pressReturn();
            else
                input.insert("\n");
            return true;
        case GDK_KEY_Tab:
            // Tab is consumed only by a text view; a field returns it unhandled.
            if (!input.textView || control)
                return false;
            input.insert("\t");
            return true;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            // A plain Left over a selection collapses it to its start instead of moving; otherwise
            // head steps back, and Shift extends from the anchor.
            moveCaret(input, !shift && !control && selection.length ? selection.location : before(head), shift);
            return true;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            moveCaret(input, !shift && !control && selection.length ? selection.end() : after(head), shift);
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            // A field is one line, so Up and Home both go to offset 0, and Down and End both go to
            // the length.
            moveCaret(input, 0, shift);
            return true;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            moveCaret(input, length, shift);
            return true;
        default:
            return false;
        }
    }

    // Edit shortcuts reach the responder before the input method sees the key, so Control+C copies
    // even during composition; then the input method filters the key, and only presses it left
    // alone, without Alt or Super, reach editingKey. The answer is true when the key was consumed.
    bool keyEvent(GdkEvent* event)
    {
        followResponder();
        const bool press = gdk_event_get_event_type(event) == GDK_KEY_PRESS;
        const guint keyval = gdk_key_event_get_keyval(event);
        const auto state = GdkModifierType(gdk_event_get_modifier_state(event));
        auto input = TextInput::current();
        if (press) {
            if (const char* action = editActionForKey(keyval, state)) {
                auto responder = Responder::firstResponder();
                // With no first responder the shortcut goes unhandled; the action goes to any
                // responder, not only text inputs.
                if (!responder)
                    return false;
                responder->performAction(action, nullptr);
                if (input)
                    input.showCaret();
                driver.notifyTurn();
                return true;
            }
        }
        if (!input)
            return false;
        // Focus reaches the input method on the first key for a text input, even if focusIn was
        // never called.
        if (!focused)
            focusIn();
        // The cursor location is refreshed before each filter so the input method places its
        // pop-up at the current caret.
        placeCursor(input);
        if (gtk_im_context_filter_keypress(im.get(), event))
            return true;
        // Releases and keys held with Alt or Super are left to the caller by answering false.
        if (!press || (state & (GDK_ALT_MASK | GDK_SUPER_MASK)))
            return false;
        if (!editingKey(input, keyval, state & GDK_SHIFT_MASK, state & GDK_CONTROL_MASK))
            return false;
        input.showCaret();
        driver.notifyTurn();
        return true;
    }

    void focusIn()
    {
        if (focused)
            return;
        focused = true;
        gtk_im_context_focus_in(im.get());
    }

    void focusOut()
    {
        if (!focused)
            return;
        focused = false;
        // The reset comes before focus_out so that any composition in progress is dropped, not
        // committed later.
        gtk_im_context_reset(im.get());
        gtk_im_context_focus_out(im.get());
    }
};

// gtk_im_multicontext_new returns a reference the caller owns, so it is adopted rather than
// retained.
KeyboardInput::KeyboardInput(GtkWidget* client, RunLoopGLib& driver, std::function<Rect(const View&, const Rect&)> toClient)
    : m_impl(std::make_unique<Impl>(
        Impl { client, driver, std::move(toClient), GObjectPtr<GtkIMContext>::adopt(gtk_im_multicontext_new()), {}, {}, 0, false }))
{
    Impl& impl = *m_impl;
    // Paired with the null client set in the destructor.
    gtk_im_context_set_client_widget(impl.im.get(), client);
    // Impl outlives these connections: they are cleared first in the destructor.
    impl.signals.push_back(connectSignal(
        impl.im.get(), "commit", std::function<void(GtkIMContext*, char*)>([&impl](GtkIMContext*, char* text) { impl.commit(text); })));
    impl.signals.push_back(connectSignal(impl.im.get(), "retrieve-surrounding",
        std::function<gboolean(GtkIMContext*)>([&impl](GtkIMContext*) -> gboolean { return impl.retrieveSurrounding(); })));
    impl.signals.push_back(connectSignal(impl.im.get(), "delete-surrounding",
        std::function<gboolean(GtkIMContext*, int, int)>(
            [&impl](GtkIMContext*, int offset, int characters) -> gboolean { return impl.deleteSurrounding(offset, characters); })));
}

KeyboardInput::~KeyboardInput()
{
    // Signals are cut first, so no input method callback reaches Impl during teardown; only then
    // is the client widget detached.
    m_impl->signals.clear();
    gtk_im_context_set_client_widget(m_impl->im.get(), nullptr);
}

bool KeyboardInput::keyEvent(GdkEvent* event)
{
    return m_impl->keyEvent(event);
}

void KeyboardInput::focusIn()
{
    m_impl->focusIn();
}

void KeyboardInput::focusOut()
{
    m_impl->focusOut();
}

// Only Control, optionally with Shift, maps to an action; Alt or Super cancels it. The keyval is
// lowered so a capital letter produced by Shift still matches. Shift turns Control+Z into redo and
// disables the other keys, and the result is an action selector name or null.
const char* KeyboardInput::editActionForKey(guint keyval, GdkModifierType state)
{
    if (!(state & GDK_CONTROL_MASK) || (state & (GDK_ALT_MASK | GDK_SUPER_MASK)))
        return nullptr;
    const bool shift = state & GDK_SHIFT_MASK;
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_c:
        return shift ? nullptr : "copy:";
    case GDK_KEY_x:
        return shift ? nullptr : "cut:";
    case GDK_KEY_v:
        return shift ? nullptr : "paste:";
    case GDK_KEY_a:
        return shift ? nullptr : "selectAll:";
    case GDK_KEY_z:
        return shift ? "redo:" : "undo:";
    case GDK_KEY_y:
        return shift ? nullptr : "redo:";
    default:
        return nullptr;
    }
}

}
