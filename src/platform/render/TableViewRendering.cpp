/*
 * Paints what table rows and a few controls draw of their own, using only GraphicsContext calls
 * inside the bounds each function is given. drawTableViewCell either fills a grouped row in a
 * shape rounded by its place in its section, or draws a plain row's selection and its one-point
 * bottom separator, and then draws the row's accessory over either. paintsOwnBackground tells the
 * caller when that grouped shape takes the place of the rectangular background. The editing
 * control, detail disclosure button and switch are each drawn from their own state alone, and
 * every public draw function brackets its changes in saveState and restoreState.
 */
#include "platform/render/TableViewRendering.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

// Rows shorter than twice this use half their height as the radius, so the two arcs of a row alone
// meet without crossing; a 12-point row gets a radius of 6.
constexpr double kGroupRadius = 8;

// Only Gray gets the grey gradient; every other style falls through to the blue one.
Gradient selectionGradient(TableViewCellSelectionStyle style)
{
    if (style == TableViewCellSelectionStyle::Gray)
        return Gradient::evenlySpaced({ Color::grey(0.85), Color::grey(0.70) });
    return Gradient::evenlySpaced({ Color::rgb(0.02, 0.55, 0.96), Color::rgb(0.01, 0.37, 0.90) });
}

// The outline of a grouped row: rounded on top for the first of its section, below for
// the last, both for a row alone.
void addGroupShape(GraphicsContext& context, const Rect& r, TableViewCellPosition position)
{
    bool roundTop = position == TableViewCellPosition::First || position == TableViewCellPosition::Alone;
    bool roundBottom = position == TableViewCellPosition::Last || position == TableViewCellPosition::Alone;
    // A Middle row gets zero at both ends, so no arcs are added and the path is a plain rectangle.
    double top = roundTop ? std::min(kGroupRadius, r.height() / 2) : 0;
    double bottom = roundBottom ? std::min(kGroupRadius, r.height() / 2) : 0;
    context.beginPath();
    // The path goes clockwise from just below the top-left corner, rounding a corner only where
    // that end of the row is rounded.
    context.moveTo({ r.minX(), r.minY() + top });
    if (top > 0)
        context.addArcToPoint({ r.minX(), r.minY() }, { r.minX() + top, r.minY() }, top);
    context.addLineTo({ r.maxX() - top, r.minY() });
    if (top > 0)
        context.addArcToPoint({ r.maxX(), r.minY() }, { r.maxX(), r.minY() + top }, top);
    context.addLineTo({ r.maxX(), r.maxY() - bottom });
    if (bottom > 0)
        context.addArcToPoint({ r.maxX(), r.maxY() }, { r.maxX() - bottom, r.maxY() }, bottom);
    context.addLineTo({ r.minX() + bottom, r.maxY() });
    if (bottom > 0)
        context.addArcToPoint({ r.minX(), r.maxY() }, { r.minX(), r.maxY() - bottom }, bottom);
    context.closePath();
}

// The border of a grouped row. Rows below the first leave out their top edge: the row
// above draws that line as its bottom edge.
void strokeGroupBorder(GraphicsContext& context, const Rect& bounds, TableViewCellPosition position, const Color& colour)
{
    // Insetting by half a point puts the centre of the one-point stroke half a point in, so the
    // whole line lies inside the bounds.
    Rect r = bounds.insetBy(0.5, 0.5);
    context.saveState();
    context.setStrokeColor(colour);
    context.setLineWidth(1);
    switch (position) {
    case TableViewCellPosition::First:
    case TableViewCellPosition::Alone:
        addGroupShape(context, r, position);
        context.strokePath();
        break;
    case TableViewCellPosition::Middle:
        // Three separate segments: the left side, the right side and the bottom edge. The sides
        // start at the uninset top so they meet the row above's bottom line without a half-point
        // gap.
        context.strokeLineSegments({ { r.minX(), bounds.minY() }, { r.minX(), r.maxY() }, { r.maxX(), bounds.minY() },
            { r.maxX(), r.maxY() }, { r.minX(), r.maxY() }, { r.maxX(), r.maxY() } });
        break;
    case TableViewCellPosition::Last: {
        // An open path with no top edge: down the left side, round both bottom corners, and back
        // up the right side to the bounds' top.
        double radius = std::min(kGroupRadius, r.height() / 2);
        context.beginPath();
        context.moveTo({ r.minX(), bounds.minY() });
        context.addLineTo({ r.minX(), r.maxY() - radius });
        context.addArcToPoint({ r.minX(), r.maxY() }, { r.minX() + radius, r.maxY() }, radius);
        context.addLineTo({ r.maxX() - radius, r.maxY() });
        context.addArcToPoint({ r.maxX(), r.maxY() }, { r.maxX(), r.maxY() - radius }, radius);
        context.addLineTo({ r.maxX(), bounds.minY() });
        context.strokePath();
        break;
    }
    }
    context.restoreState();
}

// Strokes the chevron or checkmark about the centre of accessoryRect, in white while the row shows
// selection. An empty rect draws nothing, and DetailDisclosureButton and None draw nothing here
// either.
void drawAccessory(TableViewCell& cell, GraphicsContext& context)
{
    Rect box = cell.accessoryRect();
    if (box.isEmpty())
        return;
    bool selected = cell.showsSelection();
    double cx = box.midX();
    double cy = box.midY();
    context.saveState();
    context.setLineWidth(3);
    context.setLineCap(LineCap::Square);
    context.setLineJoin(LineJoin::Miter);
    context.beginPath();
    switch (cell.shownAccessoryType()) {
    case TableViewCellAccessoryType::DisclosureIndicator:
        context.setStrokeColor(selected ? Color::white() : Color::grey(0.5));
        context.moveTo({ cx - 3, cy - 5 });
        context.addLineTo({ cx + 2, cy });
        context.addLineTo({ cx - 3, cy + 5 });
        context.strokePath();
        break;
    case TableViewCellAccessoryType::Checkmark:
        context.setStrokeColor(selected ? Color::white() : Color::rgb(0.20, 0.31, 0.52));
        context.moveTo({ cx - 7, cy });
        context.addLineTo({ cx - 2, cy + 5 });
        context.addLineTo({ cx + 7, cy - 7 });
        context.strokePath();
        break;
    case TableViewCellAccessoryType::DetailDisclosureButton:
    case TableViewCellAccessoryType::None:
        break;
    }
    context.restoreState();
}

}

// True only for a TableViewCell placed in a grouped table; any other view, and an ungrouped cell,
// gives false.
bool paintsOwnBackground(const View& view)
{
    auto* cell = dynamic_cast<const TableViewCell*>(&view);
    return cell && cell->placement().grouped;
}

void drawTableViewCell(TableViewCell& cell, GraphicsContext& context, const Rect& bounds)
{
    const auto& placement = cell.placement();
    // When the cell has a selectedBackgroundView, no selection gradient is drawn here.
    bool drawnSelection = cell.showsSelection() && !cell.selectedBackgroundView();
    context.saveState();
    if (placement.grouped) {
        addGroupShape(context, bounds, placement.position);
        // With no background colour set, the grouped shape is filled white.
        context.setFillColor(cell.backgroundColor().value_or(Color::white()));
        context.fillPath();
        if (drawnSelection) {
            context.saveState();
            // The shape is built again after the fill and used as a clip, so the gradient keeps
            // the rounded corners.
            addGroupShape(context, bounds, placement.position);
            context.clip();
            // The gradient runs straight down from the top of the bounds to the bottom; x plays no
            // part.
            context.drawLinearGradient(selectionGradient(cell.selectionStyle()), { 0, bounds.minY() }, { 0, bounds.maxY() });
            context.restoreState();
        }
        if (placement.separatorStyle != TableViewCellSeparatorStyle::None)
            strokeGroupBorder(context, bounds, placement.position, placement.separatorColor);
    } else {
        bool separated = placement.separatorStyle != TableViewCellSeparatorStyle::None;
        // With a separator, the selection stops one point short of the bottom. A 44-point row
        // selects y 0 to 43, and the separator fills y 43 to 44. The max keeps rows under a point
        // from getting a negative height.
        Rect row = separated ? Rect(bounds.minX(), bounds.minY(), bounds.width(), std::max(0.0, bounds.height() - 1)) : bounds;
        if (drawnSelection) {
            context.saveState();
            context.clipToRect(row);
            context.drawLinearGradient(selectionGradient(cell.selectionStyle()), { 0, row.minY() }, { 0, row.maxY() });
            context.restoreState();
        }
        if (separated) {
            context.setFillColor(placement.separatorColor);
            context.fillRect(Rect(bounds.minX(), bounds.maxY() - 1, bounds.width(), 1));
        }
    }
    context.restoreState();
    // The accessory is drawn after restoreState, on top of the background and selection, for
    // grouped and plain rows alike.
    drawAccessory(cell, context);
}

void drawEditingControl(TableViewCellEditingControl& control, GraphicsContext& context, const Rect& bounds)
{
    // The circle is 20 points across, or smaller to fit the bounds, and it is centred in them.
    double size = std::min({ 20.0, bounds.width(), bounds.height() });
    Rect circle(bounds.midX() - size / 2, bounds.midY() - size / 2, size, size);
    bool insert = control.editingStyle() == TableViewCellEditingStyle::Insert;
    context.saveState();
    context.setFillColor(insert ? Color::rgb(0.20, 0.70, 0.20) : Color::rgb(0.85, 0.15, 0.15));
    context.fillEllipseInRect(circle);
    context.setStrokeColor(Color::white());
    context.setLineWidth(2);
    context.strokeEllipseInRect(circle.insetBy(1, 1));
    context.setFillColor(Color::white());
    // Each bar is half the circle across and 3 points thick: 10 by 3 in a 20-point circle. Insert
    // draws both bars as a plus. Delete draws only the horizontal bar until it is confirming, and
    // then only the vertical one.
    double bar = size / 2;
    if (insert || !control.isConfirming())
        context.fillRect(Rect(circle.midX() - bar / 2, circle.midY() - 1.5, bar, 3));
    if (insert || control.isConfirming())
        context.fillRect(Rect(circle.midX() - 1.5, circle.midY() - bar / 2, 3, bar));
    context.restoreState();
}

void drawDetailDisclosureButton(Button& button, GraphicsContext& context, const Rect& bounds)
{
    // The circle is capped at 23 points, but the chevron's 5-point offsets are fixed and do not
    // shrink with it.
    double size = std::min({ 23.0, bounds.width(), bounds.height() });
    Rect circle(bounds.midX() - size / 2, bounds.midY() - size / 2, size, size);
    context.saveState();
    context.setFillColor(button.isHighlighted() ? Color::rgb(0.06, 0.30, 0.70) : Color::rgb(0.13, 0.45, 0.88));
    context.fillEllipseInRect(circle);
    context.setStrokeColor(Color::white());
    context.setLineWidth(2);
    context.strokeEllipseInRect(circle.insetBy(1, 1));
    context.setLineWidth(2.5);
    context.beginPath();
    context.moveTo({ circle.midX() - 2, circle.midY() - 5 });
    context.addLineTo({ circle.midX() + 3, circle.midY() });
    context.addLineTo({ circle.midX() - 2, circle.midY() + 5 });
    context.strokePath();
    context.restoreState();
}

void drawSwitch(Switch& control, GraphicsContext& context, const Rect& bounds)
{
    Rect track = bounds.insetBy(0.5, 0.5);
    double radius = std::min(6.0, track.height() / 2);
    bool on = control.isOn();
    context.saveState();
    // The half alpha applies to everything drawn until restoreState: the track, the label and the
    // knob.
    if (!control.isEnabled())
        context.setAlpha(0.5);
    context.beginPath();
    context.addRoundedRect(track, radius, radius);
    context.setFillColor(on ? Color::rgb(0.00, 0.50, 0.92) : Color::grey(0.93));
    context.fillPath();
    context.beginPath();
    context.addRoundedRect(track, radius, radius);
    context.setStrokeColor(Color::grey(0.55));
    context.setLineWidth(1);
    context.strokePath();

    // The knob takes 45% of the track, rounded to whole points; a 93-point track gets 41.85, which
    // rounds to 42. When on, the knob sits at the right and the label fills the space to its left;
    // when off, the reverse.
    double knobWidth = std::round(track.width() * 0.45);
    Rect knob(on ? track.maxX() - knobWidth : track.minX(), track.minY(), knobWidth, track.height());
    Rect label(on ? track.minX() : track.minX() + knobWidth, track.minY(), track.width() - knobWidth, track.height());
    Font font = Font::boldSystemFont(15);
    const char* text = on ? "ON" : "OFF";
    Size textSize = measureText(text, font);
    context.setFillColor(on ? Color::white() : Color::grey(0.45));
    // The label is centred in its space by its measured size, and it is drawn before the knob so
    // the knob covers anything that overruns.
    context.drawText(text, Point { label.midX() - textSize.width / 2, label.midY() - textSize.height / 2 }, font);

    context.beginPath();
    context.addRoundedRect(knob, radius, radius);
    context.setFillColor(Color::grey(0.98));
    context.fillPath();
    context.beginPath();
    context.addRoundedRect(knob, radius, radius);
    context.setStrokeColor(Color::grey(0.6));
    context.strokePath();
    context.restoreState();
}

}
