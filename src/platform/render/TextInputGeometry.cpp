/*
 * Maps between a text field's or text view's UTF-16 offsets and points in its bounds. placementFor
 * gives the text, font, layout options and origin that the renderer uses. caretRect,
 * selectionRects and offsetAtPoint turn offsets into byte offsets in the displayed text, ask
 * either the text view or the shared text-measure functions for geometry at those bytes, and shift
 * the result by the placement's origin. Each of them returns nothing for any other kind of view,
 * so the static_casts below are only reached once placementFor has succeeded.
 */
#include "platform/render/TextInputGeometry.h"

#include "platform/foundation/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <algorithm>

namespace platform::textinput {

namespace {

// Text fields draw one bullet (three UTF-8 bytes) per UTF-16 unit for secure entry.
constexpr std::size_t kBulletBytes = 3;

// For secure entry, the offset is clamped to the text's UTF-16 length and multiplied into bullet
// bytes: offset 7 in a 5-unit password gives 15. Otherwise it becomes the UTF-8 offset in the real
// text.
std::size_t toDisplayBytes(const View& view, std::size_t utf16Offset)
{
    if (auto* field = dynamic_cast<const TextField*>(&view)) {
        if (field->isSecureTextEntry())
            return std::min(utf16Offset, text::utf16Length(field->text())) * kBulletBytes;
        return text::utf8Offset(field->text(), utf16Offset);
    }
    return static_cast<const TextView&>(view).byteOffsetForUnit(utf16Offset);
}

// For secure entry, division rounds down, so a byte inside a bullet maps to the unit before it:
// byte 8 gives unit 2.
std::size_t fromDisplayBytes(const View& view, std::size_t byteOffset)
{
    if (auto* field = dynamic_cast<const TextField*>(&view)) {
        if (field->isSecureTextEntry())
            return byteOffset / kBulletBytes;
        return text::utf16Offset(field->text(), byteOffset);
    }
    return static_cast<const TextView&>(view).unitOffsetForByte(byteOffset);
}

TextRange selectionOf(const View& view)
{
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return field->selectedRange();
    return static_cast<const TextView&>(view).selectedRange();
}

}

std::optional<Placement> placementFor(const View& view)
{
    if (auto* field = dynamic_cast<const TextField*>(&view)) {
        Placement placement;
        placement.text = field->displayText();
        placement.font = field->font();
        // Bordered fields keep their text 7 points in from each side; only borderless fields use
        // the full width.
        const double inset = field->borderStyle() == TextBorderStyle::None ? 0 : 7;
        const Rect box = field->bounds().insetBy(inset, 0);
        placement.options.width = box.width();
        placement.options.height = box.height();
        placement.options.numberOfLines = 1;
        placement.options.lineBreak = LineBreak::Clip;
        placement.options.alignment = field->textAlignment();
        // Vertically centred, as the field's text is drawn; an empty field centres a line.
        const Size size = layoutText(
            placement.text.empty() ? std::string_view("Ag") : std::string_view(placement.text), placement.font, placement.options)
                              .size;
        placement.origin = { box.minX(), box.minY() + std::max(0.0, (box.height() - size.height) / 2) };
        return placement;
    }
    if (auto* textView = dynamic_cast<const TextView*>(&view)) {
        // Its text stays with it: the view answers for its laid-out lines.
        Placement placement;
        placement.font = textView->font();
        // The width loses the inset on both sides and is never negative; text stays empty because
        // the text view lays out its own lines.
        placement.options.width = std::max(0.0, textView->bounds().width() - 2 * TextView::kTextInset);
        placement.options.alignment = textView->textAlignment();
        placement.origin = { TextView::kTextInset, TextView::kTextInset };
        return placement;
    }
    return std::nullopt;
}

Rect caretRect(const View& view)
{
    auto placement = placementFor(view);
    if (!placement)
        return {};
    // A text view's caret stands at its selection's moving end.
    if (auto* textView = dynamic_cast<const TextView*>(&view)) {
        // A text view's caret follows selectionHead, while a field's caret follows the selection's
        // start, as its location.
        const std::size_t head = textView->byteOffsetForUnit(textView->selectionHead());
        return textView->caretRectForByte(head).offsetBy(placement->origin.x, placement->origin.y);
    }
    const std::size_t byte = toDisplayBytes(view, selectionOf(view).location);
    return caretRectInText(placement->text, placement->font, placement->options, byte).offsetBy(placement->origin.x, placement->origin.y);
}

std::vector<Rect> selectionRects(const View& view)
{
    auto placement = placementFor(view);
    if (!placement)
        return {};
    const TextRange selection = selectionOf(view);
    // Both ends go through the same conversion, so a secure field's selection covers whole
    // bullets.
    const std::size_t from = toDisplayBytes(view, selection.location), to = toDisplayBytes(view, selection.end());
    auto* textView = dynamic_cast<const TextView*>(&view);
    auto rects = textView ? textView->selectionRectsForBytes(from, to)
                          : selectionRectsInText(placement->text, placement->font, placement->options, from, to);
    for (Rect& rect : rects)
        rect = rect.offsetBy(placement->origin.x, placement->origin.y);
    return rects;
}

std::optional<std::size_t> offsetAtPoint(const View& view, Point point)
{
    auto placement = placementFor(view);
    if (!placement)
        return std::nullopt;
    // The point is moved into the text's own coordinates before hit-testing, the reverse of the
    // shift applied to the caret and selection.
    const Point inText { point.x - placement->origin.x, point.y - placement->origin.y };
    if (auto* textView = dynamic_cast<const TextView*>(&view))
        return fromDisplayBytes(view, textView->byteOffsetAtTextPoint(inText));
    return fromDisplayBytes(view, byteOffsetAtPoint(placement->text, placement->font, placement->options, inText));
}

}
