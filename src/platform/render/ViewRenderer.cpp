/*
 * Paints a view tree, or a free-standing layer tree, into a graphics context. drawView places each
 * subview by its center, transform and half its size, and drawViewContents shifts by the bounds
 * origin, consults the optional paint plan, then hands the view's layer to drawLayerTree. That
 * callback draws the view's own content, its sublayers and its subviews, recursing back into
 * drawView. drawLayerTree wraps the callback in the parts every layer shares (shadow, opacity
 * group, background, mask, clip, contents picture, border), saving and restoring context state so
 * nothing leaks to siblings. Plain layers go through renderLayer and drawPlacedLayer, which also
 * render mask layers into grey pictures.
 */
#include "platform/render/ViewRenderer.h"

#include "platform/render/ControlPainter.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/render/TableViewRendering.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Views and layers fainter than this are skipped together with their whole subtree, by drawView,
// renderInContext and isVisible alike.
constexpr double kMinimumDrawnAlpha = 0.01;

void addBoundsPath(GraphicsContext& context, const Rect& bounds, double cornerRadius)
{
    // A fresh path keeps earlier segments from joining this one; a radius of zero or less gives a
    // square rectangle, which callers then fill, stroke or clip.
    context.beginPath();
    if (cornerRadius > 0)
        context.addRoundedRect(bounds, cornerRadius, cornerRadius);
    else
        context.addRect(bounds);
}

// Where a picture of `size` goes in `bounds` under a content mode.
Rect placeImage(Size size, const Rect& bounds, ContentMode mode)
{
    // A picture with no area simply fills the bounds, which also keeps the aspect modes from
    // dividing by zero.
    if (size.width <= 0 || size.height <= 0)
        return bounds;
    double x = bounds.minX(), y = bounds.minY(), w = bounds.width(), h = bounds.height();
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // For a 200x100 picture in 100x100 bounds, sx is 0.5 and sy is 1: fit takes 0.5, giving
        // 100x50 placed 25 down; fill takes 1, giving 200x100 placed 50 to the left, overhanging
        // both sides.
        double sx = w / size.width, sy = h / size.height;
        double factor = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        Size drawn { size.width * factor, size.height * factor };
        return Rect(x + (w - drawn.width) / 2, y + (h - drawn.height) / 2, drawn.width, drawn.height);
    }
    case ContentMode::Center:
        // The centre and edge modes keep the picture's own size, so a picture larger than the
        // bounds gets negative offsets and overhangs them.
        return Rect(x + (w - size.width) / 2, y + (h - size.height) / 2, size.width, size.height);
    case ContentMode::Top:
        return Rect(x + (w - size.width) / 2, y, size.width, size.height);
    case ContentMode::Bottom:
        return Rect(x + (w - size.width) / 2, y + h - size.height, size.width, size.height);
    case ContentMode::Left:
        return Rect(x, y + (h - size.height) / 2, size.width, size.height);
    case ContentMode::Right:
        return Rect(x + w - size.width, y + (h - size.height) / 2, size.width, size.height);
    case ContentMode::TopLeft:
        return Rect(x, y, size.width, size.height);
    case ContentMode::TopRight:
        return Rect(x + w - size.width, y, size.width, size.height);
    case ContentMode::BottomLeft:
        return Rect(x, y + h - size.height, size.width, size.height);
    case ContentMode::BottomRight:
        return Rect(x + w - size.width, y + h - size.height, size.width, size.height);
    }
    // Reached only for a mode value not listed above.
    return bounds;
}

// Text vertically centred in `box`, as labels and text fields place it.
void drawCentredText(GraphicsContext& context, const std::string& text, const Rect& box, const Font& font, LineBreak lineBreak,
    TextAlignment alignment, int lines)
{
    TextLayoutOptions options;
    options.width = box.width();
    options.height = box.height();
    options.numberOfLines = lines;
    options.lineBreak = lineBreak;
    options.alignment = alignment;
    // The text is laid out within the box only to learn its height. When the text is taller than
    // the box, the max keeps its top at the box's top; text 18 high in a box 40 high starts 11
    // below the top.
    Size size = layoutText(text, font, options).size;
    double top = box.minY() + std::max(0.0, (box.height() - size.height) / 2);
    context.drawText(text, Rect(box.minX(), top, box.width(), size.height), font, lineBreak, alignment, lines);
}

void drawLabel(Label& label, GraphicsContext& context, const Rect& bounds)
{
    if (label.text().empty())
        return;
    Font font = label.font();
    // One line too wide for the label shrinks down to the minimum font size.
    if (label.adjustsFontSizeToFitWidth() && label.numberOfLines() == 1 && bounds.width() > 0) {
        // A minimum of zero or less becomes the starting size, so no shrinking happens.
        double minimum = label.minimumFontSize() > 0 ? label.minimumFontSize() : font.pointSize();
        // Shrinks one point at a time, clamped at the minimum, measuring again each time; 17pt
        // with a minimum of 12 tries 16, 15 and so on until the text fits or 12 is reached.
        while (font.pointSize() > minimum && measureText(label.text(), font).width > bounds.width())
            font = font.withSize(std::max(minimum, font.pointSize() - 1));
    }
    context.saveState();
    if (label.shadowColor())
        context.setShadow(label.shadowOffset(), 0, *label.shadowColor());
    Color colour = label.currentTextColor();
    // A disabled label draws at half its text colour's alpha.
    context.setFillColor(label.isEnabled() ? colour : colour.withAlpha(colour.alpha() * 0.5));
    drawCentredText(context, label.text(), bounds, font, label.lineBreakMode(), label.textAlignment(), label.numberOfLines());
    context.restoreState();
}

void drawTextField(TextField& field, GraphicsContext& context, const Rect& bounds)
{
    context.saveState();
    switch (field.borderStyle()) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
        context.setStrokeColor(Color::black());
        // Insetting by half a point keeps a stroke centred on the path from spilling half outside
        // the bounds.
        context.strokeRect(bounds.insetBy(0.5, 0.5));
        break;
    case TextBorderStyle::Bezel:
        context.setStrokeColor(Color::grayColor());
        context.strokeRect(bounds.insetBy(0.5, 0.5));
        break;
    case TextBorderStyle::RoundedRect:
        // The white body is filled only when the field has no background colour of its own, which
        // the layer has already painted.
        if (!field.backgroundColor()) {
            context.setFillColor(Color::white());
            context.beginPath();
            context.addRoundedRect(bounds, 6, 6);
            context.fillPath();
        }
        context.setStrokeColor(Color::grey(0.6));
        context.beginPath();
        context.addRoundedRect(bounds.insetBy(0.5, 0.5), 6, 6);
        context.strokePath();
        break;
    }
    std::string text = field.displayText();
    // Empty display text falls back to the placeholder, drawn in light grey; when both are empty
    // only the border is drawn.
    bool placeholder = text.empty();
    if (placeholder)
        text = field.placeholder();
    if (!text.empty()) {
        // A bordered field keeps its text 7 points in from each side.
        double inset = field.borderStyle() == TextBorderStyle::None ? 0 : 7;
        context.setFillColor(placeholder ? Color::grey(0.7) : field.textColor());
        drawCentredText(context, text, bounds.insetBy(inset, 0), field.font(), LineBreak::Clip, field.textAlignment(), 1);
    }
    context.restoreState();
}

void drawTextView(TextView& view, GraphicsContext& context, const Rect&)
{
    if (view.text().empty())
        return;
    context.saveState();
    context.setFillColor(view.textColor());
    const double inset = TextView::kTextInset;
    // Laid out in content coordinates; the bounds origin is the scroll offset. Only the
    // lines the clip reaches are laid out and drawn.
    const Rect clip = context.clipBoundingBox();
    const double line = view.font().lineHeight();
    // Both ends of the range are widened by one line so lines cut by either clip edge still draw,
    // and they are shifted by the inset because lines start at (inset, inset). A clip from 100 to
    // 300 with inset 8 and line height 20 gives 72 to 312.
    view.drawTextLines(context, { inset, inset }, clip.minY() - inset - line, clip.maxY() - inset + line);
    context.restoreState();
}

void drawImageView(ImageView& view, GraphicsContext& context, const Rect& bounds)
{
    const auto& image = view.shownImage();
    // An image view with no shown image draws nothing of its own.
    if (!image)
        return;
    context.drawImage(*image, placeImage(image->size(), bounds, view.contentMode()));
}

const Color kSelectionColor = Color::rgb(0.69, 0.80, 0.96);
const Color kCaretColor = Color::rgb(0.2, 0.35, 0.85);

// The first responder's selection behind its text.
void drawSelection(View& view, GraphicsContext& context)
{
    // Only the first responder shows a selection; the rectangles come from the shared text input
    // geometry.
    if (!view.isFirstResponder())
        return;
    auto rects = textinput::selectionRects(view);
    if (rects.empty())
        return;
    context.saveState();
    context.setFillColor(kSelectionColor);
    for (const Rect& rect : rects)
        context.fillRect(rect);
    context.restoreState();
}

// The first responder's caret in front of its text, when nothing is selected.
void drawCaret(View& view, GraphicsContext& context, TextRange selection)
{
    // Only the first responder shows a caret, and only with an empty selection; the caret is 2
    // wide, centred on the caret rectangle's left edge.
    if (!view.isFirstResponder() || selection.length > 0)
        return;
    Rect caret = textinput::caretRect(view);
    context.saveState();
    context.setFillColor(kCaretColor);
    context.fillRect(Rect(caret.minX() - 1, caret.minY(), 2, caret.height()));
    context.restoreState();
}

// What the view itself shows, between its background and its subviews.
void drawOwnContent(View& view, GraphicsContext& context, const Rect& bounds)
{
    // The casts are tried in this order and the first match wins.
    if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
        drawImageView(*imageView, context, bounds);
    } else if (auto* label = dynamic_cast<Label*>(&view)) {
        drawLabel(*label, context, bounds);
    } else if (auto* field = dynamic_cast<TextField*>(&view)) {
        // The selection is filled first so the text paints over it, and the caret comes last so it
        // sits in front.
        drawSelection(view, context);
        drawTextField(*field, context, bounds);
        drawCaret(view, context, field->selectedRange());
    } else if (auto* textView = dynamic_cast<TextView*>(&view)) {
        drawSelection(view, context);
        drawTextView(*textView, context, bounds);
        drawCaret(view, context, textView->selectedRange());
    } else if (auto* button = dynamic_cast<Button*>(&view)) {
        // A button's background picture takes precedence over the disclosure drawing; other
        // buttons draw nothing here, leaving their look to subviews.
        if (auto background = button->currentBackgroundImage())
            context.drawImage(*background, bounds);
        else if (button->buttonType() == ButtonType::DetailDisclosure)
            render::drawDetailDisclosureButton(*button, context, bounds);
    } else if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
        render::drawTableViewCell(*cell, context, bounds);
    } else if (auto* control = dynamic_cast<TableViewCellEditingControl*>(&view)) {
        render::drawEditingControl(*control, context, bounds);
    } else if (auto* toggle = dynamic_cast<Switch*>(&view)) {
        render::drawSwitch(*toggle, context, bounds);
    } else {
        // Every view not matched above goes to paintControl.
        paintControl(view, context, bounds);
    }
    // A custom drawRect runs after the built-in content, over it, in its own saved state.
    if (view.hasCustomDrawing()) {
        context.saveState();
        view.drawRect(context, bounds);
        context.restoreState();
    }
}

// The mask layer's alpha as a grey picture (white keeps), at the bounds' size.
std::shared_ptr<const BitmapImage> maskPicture(Layer& mask, Size size)
{
    // Without a context there is no mask picture, and drawLayerTree then applies no mask.
    auto context = BitmapContext::createForImage(size);
    if (!context)
        return nullptr;
    ViewRenderer::renderLayer(mask, *context);
    auto rendered = context->makeImage();
    // The size is computed in size_t so width times height cannot overflow an int; rows are packed
    // at exactly one byte per pixel.
    Data grey(static_cast<std::size_t>(rendered->width()) * rendered->height());
    for (int y = 0; y < rendered->height(); ++y) {
        for (int x = 0; x < rendered->width(); ++x)
            grey[static_cast<std::size_t>(y) * rendered->width() + x] = rendered->pixelAt(x, y).a;
    }
    return BitmapImage::fromData(rendered->width(), rendered->height(), { 8, ColorSpace::Grey, AlphaInfo::None },
        static_cast<std::size_t>(rendered->width()), grey.data(), grey.size());
}

// The parts every layer shares: shadow, alpha group, background, mask and clipping,
// contents, then `inside` (own content, sublayers, subviews), then the border. The
// context is in the layer's bounds coordinates.
struct OwnParts {
    // Off skips the background, the contents picture, what the view shows and its sublayers, but
    // not its subviews.
    bool content { true };
    // Off skips only the border stroke drawn after the subviews.
    bool border { true };
    // Off for views that paint their background themselves (table cells' selection).
    bool background { true };
};

template<typename Inside>
void drawLayerTree(Layer& layer, GraphicsContext& context, const Rect& bounds, Inside inside, OwnParts own = {})
{
    context.saveState();
    // A shadow needs both a colour and positive opacity; its alpha is the colour's alpha times the
    // opacity (1 and 0.5 give 0.5), and the blur passed is twice the radius.
    bool shadowed = layer.shadowColor() && layer.shadowOpacity() > 0;
    if (shadowed) {
        Color shadow = layer.shadowColor()->withAlpha(layer.shadowColor()->alpha() * layer.shadowOpacity());
        context.setShadow(layer.shadowOffset(), layer.shadowRadius() * 2, shadow);
    }
    // Only a translucent or shadowed layer needs its tree drawn as one group first.
    bool grouped = shadowed || layer.opacity() < 1;
    if (grouped) {
        context.setAlpha(layer.opacity());
        context.beginTransparencyLayer();
    }

    // The background is skipped when content is off, when the view paints it itself, or when its
    // colour is fully transparent.
    if (own.content && own.background && layer.backgroundColor() && layer.backgroundColor()->alpha() > 0) {
        context.setFillColor(*layer.backgroundColor());
        addBoundsPath(context, bounds, layer.cornerRadius());
        context.fillPath();
    }
    // This inner state scopes the mask and clip, so the border stroked after restoring lies
    // outside them while still inside the shadow and the group.
    context.saveState();
    if (const auto& mask = layer.mask()) {
        if (auto picture = maskPicture(*mask, bounds.size))
            context.clipToMask(bounds, *picture);
    }
    if (layer.masksToBounds()) {
        addBoundsPath(context, bounds, layer.cornerRadius());
        context.clip();
    }
    if (const auto& contents = layer.contents(); contents && own.content)
        context.drawImage(*contents, bounds);
    // Own content, sublayers and subviews all draw under the mask and clip.
    inside();
    context.restoreState();

    if (own.border && layer.borderWidth() > 0 && layer.borderColor()) {
        context.setStrokeColor(*layer.borderColor());
        context.setLineWidth(layer.borderWidth());
        // The stroke is inset by half its width so it lies inside the bounds, and the radius
        // shrinks by the same amount to follow the background's curve; width 4 with radius 10
        // gives an inset of 2 and a radius of 8.
        double half = layer.borderWidth() / 2;
        addBoundsPath(context, bounds.insetBy(half, half), std::max(0.0, layer.cornerRadius() - half));
        context.strokePath();
    }
    // The group ends before the outer restore, mirroring the order it was begun in.
    if (grouped)
        context.endTransparencyLayer();
    context.restoreState();
}

bool isVisible(const Layer& layer)
{
    return !layer.isHidden() && layer.opacity() >= kMinimumDrawnAlpha;
}

void drawSublayers(Layer& layer, GraphicsContext& context);

// A sublayer placed by its frame (and affine transform about its centre) in its
// superlayer's coordinates.
void drawPlacedLayer(Layer& layer, GraphicsContext& context)
{
    if (!isVisible(layer))
        return;
    Rect frame = layer.frame();
    context.saveState();
    // Moving to the frame's centre before applying the transform makes it pivot about that centre;
    // moving back by half the size then puts the origin at the frame's untransformed corner.
    context.translate(frame.midX(), frame.midY());
    context.concat(layer.affineTransform());
    context.translate(-frame.width() / 2, -frame.height() / 2);
    ViewRenderer::renderLayer(layer, context);
    context.restoreState();
}

void drawSublayers(Layer& layer, GraphicsContext& context)
{
    for (auto& sublayer : layer.sublayersInDrawingOrder())
        drawPlacedLayer(*sublayer, context);
}

using PaintPlan = ViewRenderer::PaintPlan;

// Declared ahead because drawViewContents and drawView call each other.
void drawView(View& view, GraphicsContext& context, const PaintPlan* plan);

void drawViewContents(View& view, GraphicsContext& context, const PaintPlan* plan)
{
    Rect bounds = view.bounds();
    // Shifting by the bounds origin makes content at that origin land at the view's corner; a view
    // whose bounds start at y 200 shows its content from 200 at the top.
    context.translate(-bounds.minX(), -bounds.minY());
    // A plan that drew the subtree from a kept picture ends the view here, layer parts included.
    if (plan && plan->drewSubtree(view, context))
        return;
    // Without a plan, content and border are both drawn; the background flag comes from the view
    // alone, whatever the plan says.
    OwnParts own { !plan || plan->paintsOwnContent(view), !plan || plan->paintsBorder(view), !render::paintsOwnBackground(view) };
    drawLayerTree(
        view.layer(), context, bounds,
        [&] {
            // With content off, the subviews are still walked so the plan can decide for each one.
            if (own.content) {
                drawOwnContent(view, context, bounds);
                drawSublayers(view.layer(), context);
            }
            for (auto& subview : view.subviews())
                drawView(*subview, context, plan);
        },
        own);
}

// A subview placed by its center, bounds and transform in its superview's coordinates.
void drawView(View& view, GraphicsContext& context, const PaintPlan* plan)
{
    // The same skips as in renderInContext, applied to every subview.
    if (view.isHidden() || view.alpha() < kMinimumDrawnAlpha)
        return;
    if (plan && plan->skipsSubtree(view))
        return;
    Rect bounds = view.bounds();
    Point center = view.center();
    context.saveState();
    // Same pivot as drawPlacedLayer, using center and bounds size; drawViewContents then applies
    // the bounds origin.
    context.translate(center.x, center.y);
    context.concat(view.transform());
    context.translate(-bounds.width() / 2, -bounds.height() / 2);
    drawViewContents(view, context, plan);
    context.restoreState();
}

}

void ViewRenderer::renderLayer(Layer& layer, GraphicsContext& context)
{
    // The shared visibility check, used both for placed sublayers and for mask layers.
    if (!isVisible(layer))
        return;
    Rect bounds = layer.bounds();
    // Unlike a view, a layer's inside is its own display output, in a saved state, followed by its
    // sublayers.
    drawLayerTree(layer, context, bounds, [&] {
        context.saveState();
        layer.display(context);
        context.restoreState();
        drawSublayers(layer, context);
    });
}

Rect ViewRenderer::pictureRect(const ImageView& view, const Image& picture)
{
    // Shares placeImage with drawImageView, so the rectangle matches where the picture is actually
    // drawn.
    return placeImage(picture.size(), view.bounds(), view.contentMode());
}

void ViewRenderer::renderInContext(View& view, GraphicsContext& context, const PaintPlan* plan)
{
    if (view.isHidden() || view.alpha() < kMinimumDrawnAlpha)
        return;
    if (plan && plan->skipsSubtree(view))
        return;
    // Layout runs first so the geometry drawn is current; no translation to the view's center is
    // made here.
    view.layoutIfNeeded();
    context.saveState();
    drawViewContents(view, context, plan);
    context.restoreState();
}

std::shared_ptr<Image> ViewRenderer::renderImage(View& view, double scale, bool opaque)
{
    // The bitmap is the bounds' size at the given scale; when it cannot be made, the result is
    // null.
    auto context = BitmapContext::createForImage(view.bounds().size, opaque, scale);
    if (!context)
        return nullptr;
    renderInContext(view, *context);
    return context->makeUIImage();
}

}
