/*
 * Range arithmetic, caret stops and the pasteboard shared by TextField and TextView, all in UTF-16
 * unit offsets over UTF-8 text. The offsets are converted with the foundation text helpers.
 * Character and word stops come from ICU break iterators through boundariesOf, one line at a time;
 * callers pass a line and an offset local to it. The pasteboard is a process-wide pair of
 * callbacks that is empty until setTextPasteboard installs one; until then a private buffer holds
 * the text. canPerformEditAction answers the standard edit actions for both inputs from their
 * text, selection and flags.
 */
#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace platform::textediting {

TextRange clamp(std::string_view text, TextRange range)
{
    // Both ends are clamped to the text before the round trip through UTF-8. Example on "a😀" (3
    // units): {2,5} gives start 2 and end 2+min(5,1)=3; start lies inside the pair and moves back
    // to 1, giving {1,2}.
    std::size_t length = text::utf16Length(text);
    std::size_t start = std::min(range.location, length);
    std::size_t end = start + std::min(range.length, length - start);
    start = text::utf16Offset(text, text::utf8Offset(text, start));
    end = text::utf16Offset(text, text::utf8Offset(text, end));
    return { start, end - start };
}

std::string replace(std::string_view text, TextRange range, std::string_view replacement)
{
    // The range is used as given; TextField clamps it before calling.
    std::string result = text::prefix(text, range.location);
    result += replacement;
    result += text::fromIndex(text, range.end());
    return result;
}

TextRange deletionRange(std::string_view text, TextRange selection)
{
    // A selection is removed whole; a caret at 0 returns its empty range, which callers read as
    // nothing to delete.
    if (selection.length > 0 || selection.location == 0)
        return selection;
    std::size_t start = selection.location - 1;
    char16_t unit = text::characterAt(text, start);
    // A low surrogate before the caret takes its high surrogate too. Example: caret 3 after "a😀"
    // gives start 2, a low surrogate, so start becomes 1 and the range {1,2}.
    if (start > 0 && unit >= 0xDC00 && unit <= 0xDFFF)
        --start;
    return { start, selection.location - start };
}

}

namespace platform::textediting {

TextRange forwardDeletionRange(std::string_view text, TextRange selection)
{
    if (selection.length > 0)
        return selection;
    const std::size_t length = text::utf16Length(text);
    // At or past the end nothing lies after the caret, so the range is empty.
    if (selection.location >= length)
        return { selection.location, 0 };
    char16_t unit = text::characterAt(text, selection.location);
    // A high surrogate with a unit after it deletes both units; a lone unit or the last unit
    // deletes one.
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && selection.location + 1 < length;
    return { selection.location, std::size_t(pair ? 2 : 1) };
}

namespace {

bool isWordUnit(char16_t unit)
{
    // Every unit at or above 0x80 counts, so non-ASCII letters and both halves of a surrogate pair
    // stay inside a word, as do the apostrophe and underscore.
    return unit >= 0x80 || (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || unit == '_'
        || unit == '\'';
}

std::optional<std::string>& privateBuffer()
{
    // Holds text only while no pasteboard writer is installed; empty until the first write.
    static std::optional<std::string> buffer;
    return buffer;
}

TextPasteboard& installedPasteboard()
{
    // Starts with neither callback set, so reads and writes fall back to the private buffer.
    static TextPasteboard pasteboard;
    return pasteboard;
}

}

TextRange wordRange(std::string_view text, std::size_t offset)
{
    const std::size_t length = text::utf16Length(text);
    offset = std::min(offset, length);
    std::size_t start = offset, end = offset;
    // Scans outward from the offset while units are word units. Example: "it's ok" at offset 2
    // gives start 0 and end 4, so {0,4}; at offset 4 (the space) the range is {0,4} too, since the
    // unit before is a word unit.
    while (start > 0 && isWordUnit(text::characterAt(text, start - 1)))
        --start;
    while (end < length && isWordUnit(text::characterAt(text, end)))
        ++end;
    return clamp(text, { start, end - start });
}

void setTextPasteboard(TextPasteboard pasteboard)
{
    // Replaces both callbacks at once; a pasteboard with only one of them set sends the other
    // direction to the private buffer.
    installedPasteboard() = std::move(pasteboard);
}

std::optional<std::string> pasteboardText()
{
    const auto& installed = installedPasteboard();
    // Returns a copy of the buffer, which is nullopt until something was written.
    return installed.read ? installed.read() : privateBuffer();
}

void setPasteboardText(const std::string& text)
{
    const auto& installed = installedPasteboard();
    if (installed.write)
        installed.write(text);
    else
        privateBuffer() = text;
}

bool canPerformEditAction(const std::string& action, std::string_view text, TextRange selection, bool editable, bool revealsText)
{
    if (action == "copy:")
        return revealsText && selection.length > 0;
    if (action == "cut:")
        return revealsText && editable && selection.length > 0;
    if (action == "delete:")
        return editable && selection.length > 0;
    if (action == "paste:") {
        // Paste needs an editable input and non-empty pasteboard text; the pasteboard is not read
        // when the input is not editable.
        auto pasted = editable ? pasteboardText() : std::nullopt;
        return pasted && !pasted->empty();
    }
    if (action == "select:")
        return !text.empty() && selection.length == 0;
    // Offered while part of the text is left unselected.
    if (action == "selectAll:")
        return !text.empty() && selection.length < text::utf16Length(text);
    // Any other action string is not an edit action here, so callers fall back to their base
    // class.
    return false;
}

}

namespace platform::textediting {

namespace {

// The boundaries of a line's characters or words with, for words, whether the segment that
// ends at each is a word. One iterator of each kind per thread, set on each line in turn.
struct Boundaries {
    std::vector<std::size_t> at;
    std::vector<bool> endsWord;
};

Boundaries boundariesOf(std::string_view line, bool words)
{
    // thread_local, so each thread reuses its own two iterators; each is created once with the
    // root locale and given new text on every call.
    thread_local std::unique_ptr<icu::BreakIterator> characterIterator, wordIterator;
    auto& iterator = words ? wordIterator : characterIterator;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                             : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }
    Boundaries found;
    // Our own conversion, so that a unit here is a unit of the text's offsets (an invalid
    // byte is one U+FFFD).
    const std::u16string units = text::toUTF16(line);
    // When ICU could not create the iterator, every unit offset becomes a stop and no segment
    // counts as a word, so stops still move one unit at a time.
    if (U_FAILURE(status) || !iterator) {
        for (std::size_t i = 0; i <= units.size(); ++i) {
            found.at.push_back(i);
            found.endsWord.push_back(false);
        }
        return found;
    }
    // The boundaries ICU reports are offsets into this UTF-16 copy, which match the text's own
    // unit offsets because the copy came from text::toUTF16.
    const icu::UnicodeString shown(units.data(), static_cast<int32_t>(units.size()));
    iterator->setText(shown);
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        found.at.push_back(static_cast<std::size_t>(at));
        // A boundary's rule status describes the segment ending there; UBRK_WORD_NONE marks spaces
        // and punctuation. Offset 0 ends no segment.
        found.endsWord.push_back(words && at > 0 && iterator->getRuleStatus() != UBRK_WORD_NONE);
    }
    return found;
}

}

std::optional<std::size_t> previousCharacterStop(std::string_view line, std::size_t location)
{
    const Boundaries stops = boundariesOf(line, false);
    // The last boundary before the location. At 0 there is none, so the caller crosses to the
    // previous line.
    for (auto at = stops.at.rbegin(); at != stops.at.rend(); ++at) {
        if (*at < location)
            return *at;
    }
    return std::nullopt;
}

std::optional<std::size_t> nextCharacterStop(std::string_view line, std::size_t location)
{
    const Boundaries stops = boundariesOf(line, false);
    // The first boundary after the location; at the line's end there is none.
    for (std::size_t at : stops.at) {
        if (at > location)
            return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> previousWordStart(std::string_view line, std::size_t location)
{
    const Boundaries words = boundariesOf(line, true);
    // A word starts at the boundary before a boundary that ends a word.
    for (std::size_t i = words.at.size(); i-- > 1;) {
        // Example on "hi there": boundaries 0, 2, 3, 8, with words ending at 2 and 8. From 5 this
        // gives 3; from 3 it passes 3 and gives 0.
        if (words.endsWord[i] && words.at[i - 1] < location)
            return words.at[i - 1];
    }
    return std::nullopt;
}

std::optional<std::size_t> nextWordEnd(std::string_view line, std::size_t location)
{
    const Boundaries words = boundariesOf(line, true);
    for (std::size_t i = 0; i < words.at.size(); ++i) {
        // Example on "hi there": from 2 the first word end after it is 8, so the space is passed
        // over.
        if (words.endsWord[i] && words.at[i] > location)
            return words.at[i];
    }
    return std::nullopt;
}

}
