/*
 * Declares a button that keeps a title, title colour, image and background image per control
 * state, keyed by the state's bits. Queries for a state that has none of its own fall back to its
 * parts and then to normal. The title label and image view exist only once asked for or once
 * something to show is set. The private refresh keeps them in step with the current state.
 */
#pragma once

// Button: a control with a title and an image per state. A state without its own title or
// image shows the normal state's, as the platform does.

#include "platform/ui/Control.h"

#include <map>
#include <optional>

namespace platform {

class Image;
class ImageView;
class Label;

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, Rect frame = {});

    ButtonType buttonType() const { return m_type; }

    // Passing nullopt clears the state's own title, so the state shows its fallback.
    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    // A null image clears the state's own image.
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

    // What shows in the current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    // Falls back as the per-state queries do, so it can be null.
    std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Made on first use, as the platform does; the label shows the current title.
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    // These flags are read only by refresh, so a change shows at the next state or content change.
    bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { m_adjustsWhenHighlighted = adjusts; }
    bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool adjusts) { m_adjustsWhenDisabled = adjusts; }
    bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    void setShowsTouchWhenHighlighted(bool shows) { m_showsTouch = shows; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;

private:
    // Shared by all four per-state maps: an exact match, then the Disabled, Selected and
    // Highlighted parts in that order, then Normal.
    template<typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& map, unsigned state);
    void refresh();

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<const Image>> m_images;
    std::map<unsigned, std::shared_ptr<const Image>> m_backgroundImages;
    // Null until titleLabel() is first called.
    std::shared_ptr<Label> m_titleLabel;
    // Null until imageView() is first called.
    std::shared_ptr<ImageView> m_imageView;
    bool m_adjustsWhenHighlighted { true };
    bool m_adjustsWhenDisabled { true };
    bool m_showsTouch { false };
};

}
