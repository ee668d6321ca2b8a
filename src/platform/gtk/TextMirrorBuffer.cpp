/*
 * Keeps a GtkTextBuffer in step with a TextView. follow replays the view's replacements since the
 * count it last stored, as deletions and insertions. When there is no stored count or the view can
 * no longer list the replacements, it sets the whole text instead; either way it then stores the
 * view's current count. A place is found by line and byte while buffer lines match view
 * paragraphs, otherwise by walking bytes from the start. select and unitsAt convert between the
 * view's UTF-16 units and buffer places.
 */
#include "platform/gtk/TextMirrorBuffer.h"

#include "platform/ui/TextView.h"

#include <string_view>

namespace platform::gtk {

namespace {

bool endsLinesElsewhere(std::string_view text)
{
    // Once such a line end appears, buffer lines stop matching view paragraphs and places fall
    // back to walking bytes.
    return text.find('\r') != std::string_view::npos || text.find("\xE2\x80\xA9") != std::string_view::npos;
}

// The place `byte` bytes into the buffer, walking its lines.
void iterAtByte(GtkTextBuffer* buffer, GtkTextIter* iter, std::size_t byte)
{
    // Subtracts each line's byte length, line end included. With lines of 4 and 6 bytes, byte 7
    // lands at index 3 of the second line. A byte past the last line clamps to the buffer's end.
    gtk_text_buffer_get_start_iter(buffer, iter);
    for (;;) {
        const auto inLine = std::size_t(gtk_text_iter_get_bytes_in_line(iter));
        if (byte < inLine) {
            gtk_text_iter_set_line_index(iter, int(byte));
            return;
        }
        if (gtk_text_iter_is_end(iter) || gtk_text_iter_get_line(iter) == gtk_text_buffer_get_line_count(buffer) - 1) {
            gtk_text_buffer_get_end_iter(buffer, iter);
            return;
        }
        byte -= inLine;
        if (!gtk_text_iter_forward_line(iter))
            return;
    }
}

}

void TextMirrorBuffer::iterAt(
    GtkTextBuffer* buffer, GtkTextIter* iter, std::size_t paragraph, std::size_t byteInParagraph, std::size_t byte) const
{
    // Direct lookup by line; the byte walk costs time in proportion to the lines before the place.
    if (m_linesAreParagraphs)
        gtk_text_buffer_get_iter_at_line_index(buffer, iter, int(paragraph), int(byteInParagraph));
    else
        iterAtByte(buffer, iter, byte);
}

void TextMirrorBuffer::follow(GtkTextBuffer* buffer, const TextView& view)
{
    const auto replacements = m_count ? view.textReplacementsSince(*m_count) : std::nullopt;
    if (!replacements) {
        const std::string& text = view.text();
        gtk_text_buffer_set_text(buffer, text.c_str(), int(text.size()));
        // A full refill recomputes the flag; the replacements below can only clear it.
        m_linesAreParagraphs = !endsLinesElsewhere(text);
    } else {
        for (const TextView::TextReplacement* replacement : *replacements) {
            GtkTextIter start;
            iterAt(buffer, &start, replacement->paragraph, replacement->byteInParagraph, replacement->from);
            // GTK moves start to the deletion point, so the insertion that follows lands where the
            // removed text began.
            if (replacement->removed > 0) {
                GtkTextIter end;
                iterAt(buffer, &end, replacement->endParagraph, replacement->endByteInParagraph, replacement->from + replacement->removed);
                gtk_text_buffer_delete(buffer, &start, &end);
            }
            if (!replacement->inserted.empty())
                gtk_text_buffer_insert(buffer, &start, replacement->inserted.c_str(), int(replacement->inserted.size()));
            if (endsLinesElsewhere(replacement->inserted))
                m_linesAreParagraphs = false;
        }
    }
    m_count = view.textReplacementCount();
}

void TextMirrorBuffer::select(GtkTextBuffer* buffer, const TextView& view, TextRange range) const
{
    auto place = [&](GtkTextIter* iter, std::size_t units) {
        const std::size_t byte = view.byteOffsetForUnit(units);
        const auto [paragraph, start] = view.paragraphLayout().paragraphOfByte(byte);
        iterAt(buffer, iter, paragraph, byte - start, byte);
    };
    GtkTextIter start, end;
    place(&start, range.location);
    place(&end, range.end());
    // End goes first, so the insertion mark sits at the range's end and the selection bound at its
    // start.
    gtk_text_buffer_select_range(buffer, &end, &start);
}

std::size_t TextMirrorBuffer::unitsAt(GtkTextBuffer* buffer, const GtkTextIter* at)
{
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    // Hidden text is included, so the count covers the whole text the view holds.
    char* before = gtk_text_buffer_get_slice(buffer, &start, at, TRUE);
    const std::size_t units = text::utf16Length(before);
    g_free(before);
    return units;
}

}
