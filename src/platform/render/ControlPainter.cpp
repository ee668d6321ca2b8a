/*
 * Draws toolbars, segmented controls, search bars, progress bars and activity indicators with a
 * GraphicsContext. paintControl picks the painter by the view's dynamic type and wraps it in
 * saveState and restoreState, so the colours, alpha, clip and line settings a painter sets never
 * reach later drawing. Toolbars take their colours from barColours, and drawCentred sets one
 * truncated line of text in the vertical middle of a box for toolbar items and segments. For any
 * other view, paintControl draws nothing and returns false.
 */
#include "platform/render/ControlPainter.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

struct BarColours {
    // The two gradient ends, the one-point bottom line, and the colour of item titles and bordered
    // item backgrounds.
    Color top, bottom, line, text;
};

BarColours barColours(BarStyle style, const std::optional<Color>& tint)
{
    // A tint overrides the style: the bar runs from the tint at full alpha down to the tint as
    // given.
    if (tint)
        return { tint->withAlpha(1), *tint, Color::grey(0, 0.35), Color::white() };
    if (style == BarStyle::Default)
        return { Color::rgb(0.93, 0.94, 0.95), Color::rgb(0.80, 0.82, 0.85), Color::grey(0.6), Color::grey(0.2) };
    // Every style other than Default gets the dark colours.
    return { Color::grey(0.27), Color::grey(0.11), Color::grey(0), Color::white() };
}

// A gradient paints everything inside the clip: cut it to the control first.
void fillWithGradient(GraphicsContext& context, const Rect& bounds, const Color& top, const Color& bottom)
{
    // The saved state restores the clip, so later drawing is not cut to this control.
    context.saveState();
    context.clipToRect(bounds);
    context.drawLinearGradient(Gradient::evenlySpaced({ top, bottom }), Point { 0, bounds.minY() }, Point { 0, bounds.maxY() });
    context.restoreState();
}

void drawCentred(GraphicsContext& context, const std::string& text, const Rect& box, const Font& font)
{
    Size size = measureText(text, font);
    // A title taller than its box starts at the box's top rather than above it.
    double top = box.minY() + std::max(0.0, (box.height() - size.height) / 2);
    context.drawText(text, Rect(box.minX(), top, box.width(), size.height), font, LineBreak::TruncateTail, TextAlignment::Center, 1);
}

void paintToolbar(Toolbar& bar, GraphicsContext& context, const Rect& bounds)
{
    // A bar given its own colour is flat; otherwise it shades from top to bottom.
    BarColours colours = barColours(bar.barStyle(), bar.tintColor());
    // With a background colour the gradient is left out, so that colour shows instead.
    if (!bar.backgroundColor())
        fillWithGradient(context, bounds, colours.top, colours.bottom);
    context.setFillColor(colours.line);
    // A one-point line along the bar's bottom edge.
    context.fillRect(Rect(bounds.minX(), bounds.maxY() - 1, bounds.width(), 1));
    Font font = Font::boldSystemFont(13);
    for (const auto& item : bar.items()) {
        // Custom views draw themselves and spaces draw nothing.
        if (item->customView() || item->isSpace())
            continue;
        Rect frame = bar.frameForItem(item.get());
        // Disabled items draw at 40% alpha.
        double alpha = item->isEnabled() ? 1 : 0.4;
        if (auto& image = item->image()) {
            Size size = image->size();
            // The image is centred at its own size, not scaled to the item frame.
            Rect place(frame.midX() - size.width / 2, frame.midY() - size.height / 2, size.width, size.height);
            context.saveState();
            context.setAlpha(alpha);
            context.drawImage(*image, place);
            context.restoreState();
        } else if (!item->title().empty()) {
            // Bordered items get a rounded backing 7 points inside the frame, top and bottom, in
            // the title colour at 15% alpha.
            if (item->style() != BarButtonItemStyle::Plain) {
                context.setFillColor(colours.text.withAlpha(0.15));
                context.beginPath();
                context.addRoundedRect(frame.insetBy(0, 7), 5, 5);
                context.fillPath();
            }
            context.setFillColor(colours.text.withAlpha(alpha));
            drawCentred(context, item->title(), frame, font);
        }
    }
}

// The smallest size a segment's title is set in to fit before it is cut.
constexpr double kSmallestSegmentTitle = 9;

void paintSegments(SegmentedControl& control, GraphicsContext& context, const Rect& bounds)
{
    std::size_t count = control.numberOfSegments();
    // Nothing is drawn for no segments, which also keeps the width division below from dividing by
    // zero.
    if (count == 0)
        return;
    // Inset by half a point, so the one-point outline stroked at the end lies wholly inside the
    // bounds.
    Rect outline = bounds.insetBy(0.5, 0.5);
    context.saveState();
    context.beginPath();
    context.addRoundedRect(outline, 6, 6);
    // The selected fill and the dividers take the rounded corners from this clip; it is restored
    // before the outline is stroked, so the outline is not cut.
    context.clip();
    context.setFillColor(Color::rgb(0.97, 0.97, 0.98));
    context.fillRect(bounds);
    // Segments share the width equally: 300 points over 3 segments gives 100 each.
    double width = bounds.width() / static_cast<double>(count);
    Font font = Font::boldSystemFont(13);
    for (std::size_t i = 0; i < count; ++i) {
        Rect segment(bounds.minX() + width * static_cast<double>(i), bounds.minY(), width, bounds.height());
        // A negative selected index matches no segment, so none is highlighted.
        bool selected = control.selectedSegmentIndex() == static_cast<int>(i);
        bool enabled = control.isEnabled() && control.isEnabledForSegment(i);
        if (selected) {
            context.setFillColor(Color::rgb(0.20, 0.45, 0.85));
            context.fillRect(segment);
        }
        // Each segment after the first draws a divider along its left edge.
        if (i > 0) {
            context.setFillColor(Color::grey(0.6));
            context.fillRect(Rect(segment.minX(), bounds.minY(), 1, bounds.height()));
        }
        Color text = selected ? Color::white() : Color::grey(0.2);
        context.setFillColor(enabled ? text : text.withAlpha(0.35));
        // A title too long for its segment is set smaller, down to a size still read,
        // before it is cut.
        const std::string title = control.titleForSegment(i);
        const Rect box = segment.insetBy(4, 0);
        Font fitted = font;
        const double natural = measureText(title, font).width;
        // The size scales by how far the title overflows and is rounded down to a tenth. For size
        // 13 with a box 80 wide and a natural width of 104: 13 × 80 / 104 = 10. A ratio below 9
        // stops at 9 and the title is cut. A zero width skips the division.
        if (natural > box.width() && natural > 0)
            fitted = font.withSize(std::max(kSmallestSegmentTitle, std::floor(font.pointSize() * box.width() / natural * 10) / 10));
        drawCentred(context, title, box, fitted);
    }
    context.restoreState();
    context.setStrokeColor(Color::grey(0.55));
    context.beginPath();
    context.addRoundedRect(outline, 6, 6);
    context.strokePath();
}

void paintSearchBar(SearchBar& bar, GraphicsContext& context, const Rect& bounds)
{
    if (!bar.backgroundColor())
        fillWithGradient(context, bounds, Color::rgb(0.80, 0.83, 0.87), Color::rgb(0.67, 0.71, 0.76));
    // The field is 30 points tall, centred, and 8 points in from each side; in a bar shorter than
    // 30 it takes the full height.
    Rect field = bounds.insetBy(8, std::max(0.0, (bounds.height() - 30) / 2));
    context.setFillColor(Color::white());
    context.beginPath();
    // A radius of half the height makes a capsule.
    context.addRoundedRect(field, field.height() / 2, field.height() / 2);
    context.fillPath();
    context.setStrokeColor(Color::grey(0.6));
    context.beginPath();
    context.addRoundedRect(field.insetBy(0.5, 0.5), field.height() / 2, field.height() / 2);
    context.strokePath();
    // Empty text shows the placeholder in grey; with neither, only the empty field is drawn.
    bool placeholder = bar.text().empty();
    const std::string& text = placeholder ? bar.placeholder() : bar.text();
    if (text.empty())
        return;
    Font font = Font::systemFont(14);
    Rect box = field.insetBy(field.height() / 2, 0);
    Size size = measureText(text, font);
    context.setFillColor(placeholder ? Color::grey(0.6) : Color::black());
    // The head is cut, so the end of a long entry stays visible.
    context.drawText(text, Rect(box.minX(), box.midY() - size.height / 2, box.width(), size.height), font, LineBreak::TruncateHead,
        TextAlignment::Left, 1);
}

void paintProgress(ProgressView& progress, GraphicsContext& context, const Rect& bounds)
{
    // The track is 9 points tall, centred; in a shorter view it takes the full height.
    Rect track = bounds.insetBy(0, std::max(0.0, (bounds.height() - 9) / 2));
    double radius = track.height() / 2;
    context.setFillColor(Color::grey(0.85));
    context.beginPath();
    context.addRoundedRect(track, radius, radius);
    context.fillPath();
    Rect filled = track;
    // A progress of 0.5 on a 200-point track fills 100 points; a progress of 0 leaves only the
    // track.
    filled.size.width = track.width() * progress.progress();
    if (filled.width() > 0) {
        context.setFillColor(Color::rgb(0.20, 0.45, 0.85));
        context.beginPath();
        // The horizontal radius is held to half the filled width, so a short fill still makes a
        // proper rounded shape.
        context.addRoundedRect(filled, std::min(radius, filled.width() / 2), radius);
        context.fillPath();
    }
}

void paintSpinner(ActivityIndicator& spinner, GraphicsContext& context, const Rect& bounds)
{
    // A stopped indicator that does not hide draws the same still spokes as a running one.
    if (!spinner.isAnimating() && spinner.hidesWhenStopped())
        return;
    Color colour = spinner.style() == ActivityIndicatorStyle::Gray ? Color::grey(0.35) : Color::white();
    Point centre { bounds.midX(), bounds.midY() };
    double outer = std::min(bounds.width(), bounds.height()) / 2;
    // The stroke is a fifth of the radius, but never under 1.5 points.
    context.setLineWidth(std::max(1.5, outer / 5));
    context.setLineCap(LineCap::Round);
    // Twelve spokes fading round the circle, the look of a spinner caught at one moment.
    for (int spoke = 0; spoke < 12; ++spoke) {
        // Each spoke is π/6 (30°) apart, so 12 spokes go once round.
        double angle = spoke * std::numbers::pi / 6;
        // Alpha rises from 0.25 at the first spoke to 1 at the twelfth.
        context.setStrokeColor(colour.withAlpha(0.25 + 0.75 * spoke / 11.0));
        context.beginPath();
        // Each spoke runs from half the radius out to 95% of it.
        context.moveTo({ centre.x + std::cos(angle) * outer * 0.5, centre.y + std::sin(angle) * outer * 0.5 });
        context.addLineTo({ centre.x + std::cos(angle) * outer * 0.95, centre.y + std::sin(angle) * outer * 0.95 });
        context.strokePath();
    }
}

}

bool paintControl(View& view, GraphicsContext& context, const Rect& bounds)
{
    context.saveState();
    bool painted = true;
    // The first type that matches decides which painter runs.
    if (auto* bar = dynamic_cast<Toolbar*>(&view))
        paintToolbar(*bar, context, bounds);
    else if (auto* control = dynamic_cast<SegmentedControl*>(&view))
        paintSegments(*control, context, bounds);
    else if (auto* search = dynamic_cast<SearchBar*>(&view))
        paintSearchBar(*search, context, bounds);
    else if (auto* progress = dynamic_cast<ProgressView*>(&view))
        paintProgress(*progress, context, bounds);
    else if (auto* spinner = dynamic_cast<ActivityIndicator*>(&view))
        paintSpinner(*spinner, context, bounds);
    else
        painted = false;
    context.restoreState();
    return painted;
}

}
