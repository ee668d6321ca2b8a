#pragma once

// Private to the desktop backend: a GtkTextBuffer kept equal to a text view's text. It takes
// each replacement the view reports where it happened, as an insertion and a deletion,
// rather than comparing the texts: a key then costs the same whatever the document's
// length, and a screen reader hears only the characters that changed.

#include "platform/foundation/Text.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace platform {
class TextView;
}

namespace platform::gtk {

class TextMirrorBuffer {
public:
    // Brings `buffer` up to the view's text (the whole text the first time, or when the
    // view no longer remembers every replacement since).
    void follow(GtkTextBuffer* buffer, const TextView& view);
    // Selects `range` (UTF-16 units of the view's text, which the buffer must hold).
    void select(GtkTextBuffer* buffer, const TextView& view, TextRange range) const;
    // The view's count of replacements the buffer holds, if it was ever filled.
    std::optional<std::uint64_t> count() const { return m_count; }
    // The UTF-16 offset of a place in the buffer.
    static std::size_t unitsAt(GtkTextBuffer* buffer, const GtkTextIter* at);

private:
    void iterAt(GtkTextBuffer* buffer, GtkTextIter* iter, std::size_t paragraph, std::size_t byteInParagraph, std::size_t byte) const;

    std::optional<std::uint64_t> m_count;
    // Whether the buffer's lines are the view's paragraphs (no carriage return or paragraph
    // separator, which end a line in the buffer but not a paragraph of the view).
    bool m_linesAreParagraphs { true };
};

}
