#pragma once

// ImageView: shows one picture by its content mode (scaled to fill by default); it takes
// no touches unless told to. The picture's place is computed here so that the renderer
// and hit-testing code agree on it.

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class Image;

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Sized to the picture, as the platform's image initialiser does.
    explicit ImageView(std::shared_ptr<const Image> image);
    static std::shared_ptr<ImageView> create(Rect frame = {}) { return std::make_shared<ImageView>(frame); }

    const std::shared_ptr<const Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<const Image> image);
    const std::shared_ptr<const Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<const Image> image) { m_highlightedImage = std::move(image); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    // The picture drawn: the highlighted one while highlighted, when there is one.
    const std::shared_ptr<const Image>& shownImage() const { return m_highlighted && m_highlightedImage ? m_highlightedImage : m_image; }

    // Where the picture of the given size lands in the bounds under the content mode.
    static Rect placeImage(Size imageSize, const Rect& bounds, ContentMode mode);
    Rect imageRect() const;

    Size sizeThatFits(Size size) const override;

private:
    std::shared_ptr<const Image> m_image;
    std::shared_ptr<const Image> m_highlightedImage;
    bool m_highlighted { false };
};

}
