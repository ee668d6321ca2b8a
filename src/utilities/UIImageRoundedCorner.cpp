/*
 * Rounds a picture's corners by clipping to a rounded-rectangle path and drawing the picture
 * through that clip. The picture first goes through UIImageAlpha::imageWithAlpha. The path comes
 * from addRoundedRectToPath_context_ovalWidth_ovalHeight, which draws its corner arcs in a scaled
 * space.
 */
#include "utilities/UIImageRoundedCorner.h"

#include "utilities/ImageDrawing.h"
#include "utilities/UIImageAlpha.h"

using platform::Point;
using platform::Rect;

UIImageRoundedCorner::ImageResult UIImageRoundedCorner::roundedCornerImage_borderSize(
    const std::shared_ptr<platform::Image>& image, int cornerSize, int borderSize)
{
    // Without alpha the clipped corners would come out black.
    auto withAlpha = TRY(UIImageAlpha::imageWithAlpha(image));
    platform::Size size = withAlpha->size();
    auto context = TRY(imagedrawing::makeContext(size.width, size.height));

    double b = borderSize;
    context->beginPath();
    addRoundedRectToPath_context_ovalWidth_ovalHeight(
        Rect(b, b, size.width - 2 * b, size.height - 2 * b), *context, cornerSize, cornerSize);
    context->closePath();
    context->clip();
    // The whole picture is drawn, and the clip set before it leaves the border and the corners
    // empty.
    context->drawImage(*withAlpha->bitmap(), Rect(0, 0, size.width, size.height));
    return imagedrawing::finish(*context);
}

void UIImageRoundedCorner::addRoundedRectToPath_context_ovalWidth_ovalHeight(
    const Rect& rect, platform::GraphicsContext& context, double ovalWidth, double ovalHeight)
{
    if (ovalWidth == 0 || ovalHeight == 0) {
        context.addRect(rect);
        return;
    }
    // In a space scaled by the oval size, each corner is an arc of radius 1.
    context.saveState();
    context.translate(rect.minX(), rect.minY());
    context.scale(ovalWidth, ovalHeight);
    // Example: a 240 x 240 rect with oval 9 gives fw = fh = 26.67, and an arc of radius 1 there
    // spans 9 pixels.
    double fw = rect.width() / ovalWidth;
    double fh = rect.height() / ovalHeight;
    // The path starts at the middle of the right edge and runs round all four corners.
    context.moveTo(Point { fw, fh / 2 });
    context.addArcToPoint(Point { fw, fh }, Point { fw / 2, fh }, 1);
    context.addArcToPoint(Point { 0, fh }, Point { 0, fh / 2 }, 1);
    context.addArcToPoint(Point { 0, 0 }, Point { fw / 2, 0 }, 1);
    context.addArcToPoint(Point { fw, 0 }, Point { fw, fh / 2 }, 1);
    context.closePath();
    // Restoring ends the translation and scale, so later drawing in the context is not scaled.
    context.restoreState();
}
