#pragma once

// Layer: what a view shows, and free-standing drawing surfaces inside it (a noise texture,
// a mask). A view's own layer stores the view's alpha, hidden flag, background colour and
// clipping; sublayers added here are drawn above the view's own content and below its
// subviews, in order of zPosition and then of index.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class GraphicsContext;
class Image;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    virtual ~Layer() = default;
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }

    Rect frame() const { return m_frame; }
    virtual void setFrame(const Rect& frame) { m_frame = frame; }
    Rect bounds() const { return Rect(Point {}, m_frame.size); }

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity) { m_opacity = opacity; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z) { m_zPosition = z; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color) { m_backgroundColor = color; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    const std::optional<Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<Color> color) { m_borderColor = color; }
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color) { m_shadowColor = color; }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset) { m_shadowOffset = offset; }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity) { m_shadowOpacity = opacity; }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius) { m_shadowRadius = radius; }
    const std::shared_ptr<const Image>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const Image> image) { m_contents = std::move(image); }
    const AffineTransform& affineTransform() const { return m_transform; }
    void setAffineTransform(const AffineTransform& transform) { m_transform = transform; }
    // A view's own layer: the window keeps a picture of the view with its subviews while
    // their look holds, and shows the view from it, also when it comes back after it was
    // hidden (a curtain's grain drawn once, not on every frame it slides in under).
    bool shouldRasterize() const { return m_shouldRasterize; }
    void setShouldRasterize(bool rasterize) { m_shouldRasterize = rasterize; }

    // A layer whose alpha channel clips this one, in this layer's coordinates.
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask) { m_mask = std::move(mask); }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // An index past the end appends.
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void removeFromSuperlayer();
    // The sublayers in drawing order: by zPosition, then by index.
    std::vector<std::shared_ptr<Layer>> sublayersInDrawingOrder() const;

    // Redrawing: a renderer asks needsDisplay and calls display(), which runs drawInContext.
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplay()
    {
        m_needsDisplay = true;
        ++m_displayRequests;
    }
    // How often the layer was asked to redisplay since it was made: a picture of it kept
    // from before the last request is stale.
    std::uint64_t displayRequests() const { return m_displayRequests; }
    // A renderer that shows the layer's current look without calling display() (a view's
    // own layer) says so here.
    void markDisplayed() { m_needsDisplay = false; }
    void display(GraphicsContext& context);
    // Custom drawing; the default draws nothing (the contents image is drawn by the renderer).
    virtual void drawInContext(GraphicsContext&) { }

private:
    Rect m_frame;
    double m_opacity { 1 };
    bool m_hidden { false };
    double m_cornerRadius { 0 };
    double m_zPosition { 0 };
    bool m_masksToBounds { false };
    std::optional<Color> m_backgroundColor;
    double m_borderWidth { 0 };
    std::optional<Color> m_borderColor;
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset { 0, -3 };
    double m_shadowOpacity { 0 };
    double m_shadowRadius { 3 };
    std::shared_ptr<const Image> m_contents;
    AffineTransform m_transform;
    std::shared_ptr<Layer> m_mask;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::weak_ptr<Layer> m_superlayer;
    bool m_needsDisplay { true };
    std::uint64_t m_displayRequests { 0 };
    bool m_shouldRasterize { false };
};

}
