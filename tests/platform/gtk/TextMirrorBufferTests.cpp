// The document's mirror buffer takes the text view's replacements where they happened and
// stays equal to the document, its selection included: across paragraphs, with characters
// of several bytes and of two UTF-16 units, through undo and redo, with line ends the
// buffer counts differently, and when several edits (or more than the view remembers) come
// between two looks.

#include "platform/gtk/TextMirrorBuffer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;
using platform::gtk::TextMirrorBuffer;

namespace {

struct MirrorEdit {
    const char* what;
    std::function<void(TextView&)> apply;
    // Whether the mirror looks after this edit, or only after the next ones too.
    bool look { true };
};

std::string mirroredText(GtkTextBuffer* buffer)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
    std::string copy = text;
    g_free(text);
    return copy;
}

TextRange mirroredSelection(GtkTextBuffer* buffer)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
    const std::size_t from = TextMirrorBuffer::unitsAt(buffer, &start);
    return { from, TextMirrorBuffer::unitsAt(buffer, &end) - from };
}

auto replacing(std::size_t location, std::size_t length, std::string with)
{
    return [=](TextView& view) { view.replaceRange({ location, length }, with); };
}

TEST(TextMirrorBuffer, ATableOfEditsLeavesTheMirrorEqualToTheDocument)
{
    auto view = TextView::create({ 0, 0, 300, 200 });
    GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
    TextMirrorBuffer mirror;
    const std::vector<MirrorEdit> edits {
        { "a first text", [](TextView& v) { v.setText("one\ntwo\nthree"); } },
        { "a key at the start", replacing(0, 0, "X") },
        { "a key in the last paragraph", replacing(12, 0, "y") },
        { "a replacement across paragraphs, several bytes", replacing(2, 6, "é€\n😀") },
        { "a deletion across paragraphs", replacing(1, 7, "") },
        { "a line feed typed", replacing(3, 0, "\n\n") },
        { "keys at the end", replacing(100, 0, "!ü") },
        { "undo", [](TextView& v) { v.undoManager().undo(); } },
        { "redo", [](TextView& v) { v.undoManager().redo(); } },
        { "several edits between looks", replacing(0, 1, "ab"), false },
        { "", replacing(4, 2, "\n"), false },
        { "", replacing(0, 0, "😀😀") },
        { "a selection",
            [](TextView& v) {
                v.setSelectedRange({ 2, 5 });
            } },
        { "line ends the buffer counts otherwise",
            [](TextView& v) {
                v.setText("a\r\nb\rc\xE2\x80\xA9"
                          "d\ne");
            } },
        { "a key after them", replacing(9, 0, "Z") },
        { "a deletion over them", replacing(1, 4, "") },
        { "a text with a carriage return typed into it", [](TextView& v) { v.setText("p\nq"); } },
        { "", replacing(1, 0, "\r") },
        { "", replacing(3, 0, "w") },
        { "more edits than the view remembers",
            [](TextView& v) {
                for (int i = 0; i < 200; ++i)
                    v.replaceRange({ std::size_t(i % 3), 0 }, i % 2 ? "\n" : "ä");
            } },
        { "undo of them all", [](TextView& v) { v.undoManager().undo(); } },
    };
    for (const MirrorEdit& edit : edits) {
        edit.apply(*view);
        if (!edit.look)
            continue;
        mirror.follow(buffer, *view);
        mirror.select(buffer, *view, view->selectedRange());
        EXPECT_EQ(mirroredText(buffer), view->text()) << edit.what;
        const TextRange selection = mirroredSelection(buffer);
        EXPECT_EQ(selection.location, view->selectedRange().location) << edit.what;
        EXPECT_EQ(selection.length, view->selectedRange().length) << edit.what;
    }
    g_object_unref(buffer);
}

}
