/*
 * Places an image inside a view's bounds under a content mode, so drawing and hit-testing share
 * one answer; the view holds the plain and highlighted pictures and takes no touches by default.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/Image.h"

#include <algorithm>

namespace platform {

ImageView::ImageView(Rect frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image) : View(Rect(Point {}, image ? image->size() : Size {})), m_image(std::move(image))
{
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<const Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

Rect ImageView::placeImage(Size s, const Rect& b, ContentMode mode)
{
    double w = s.width, h = s.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A picture with no area has no aspect to keep, and dividing by its size would fail, so it
        // fills the bounds.
        if (w <= 0 || h <= 0)
            return b;
        double sx = b.width() / w, sy = b.height() / h;
        double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        // Centred after scaling: a 200x100 picture in 100x100 bounds fits at k 0.5 as 100x50 at
        // (0,25), and fills at k 1 as 200x100 at (-50,0).
        return Rect(b.minX() + (b.width() - w * k) / 2, b.minY() + (b.height() - h * k) / 2, w * k, h * k);
    }
    case ContentMode::Center:
        // Unscaled modes keep the picture's own size, which may spill over the bounds.
        return Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
    case ContentMode::Top:
        return Rect(b.midX() - w / 2, b.minY(), w, h);
    case ContentMode::Bottom:
        return Rect(b.midX() - w / 2, b.maxY() - h, w, h);
    case ContentMode::Left:
        return Rect(b.minX(), b.midY() - h / 2, w, h);
    case ContentMode::Right:
        return Rect(b.maxX() - w, b.midY() - h / 2, w, h);
    case ContentMode::TopLeft:
        return Rect(b.minX(), b.minY(), w, h);
    case ContentMode::TopRight:
        return Rect(b.maxX() - w, b.minY(), w, h);
    case ContentMode::BottomLeft:
        return Rect(b.minX(), b.maxY() - h, w, h);
    case ContentMode::BottomRight:
        return Rect(b.maxX() - w, b.maxY() - h, w, h);
    }
    return b;
}

Rect ImageView::imageRect() const
{
    if (!m_image)
        return Rect();
    return placeImage(m_image->size(), bounds(), contentMode());
}

// The proposed size is ignored: the answer is the picture's size, or zero without one.
Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size {};
}

}
