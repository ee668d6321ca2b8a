/*
 * Builds and lays out the round buttons of the halo ring. create() gives a button with a
 * configured title label, and setMenuItem() binds one halo item to it: its picture from the
 * bundle, its tool tip from the title and a menu-item accessibility role. layoutSubviews() then
 * arranges either the picture or the title, depending on whether an image is set.
 */
#include "mainscreen/HaloMenuButton.h"

#include "mainscreen/HaloItemToolTips.h"

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ToolTip.h"

using namespace platform;

namespace {

// The halo's lists and pictures live together in this folder of the bundle.
constexpr const char* kHaloFolder = "halo";

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" stored as two bytes
// counts as 1 and "ab" as 2, so a single non-ASCII character still means no picture.
std::size_t characterCount(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += (byte & 0xC0) != 0x80;
    return count;
}

}

HaloMenuButton::HaloMenuButton() : Button(Rect(0, 0, kSide, kSide), ButtonType::Custom)
{
    setTitleColor(Color::white(), ControlStateNormal);
    setAdjustsImageWhenDisabled(false);
}

std::shared_ptr<HaloMenuButton> HaloMenuButton::create()
{
    auto button = std::make_shared<HaloMenuButton>();
    // The label joins the button's subviews, which needs the button to be shared first.
    auto label = button->titleLabel();
    label->setFont(Font::systemFont(11));
    label->setNumberOfLines(2);
    label->setTextAlignment(TextAlignment::Center);
    return button;
}

std::shared_ptr<const Image> HaloMenuButton::bundleImage(std::string_view name)
{
    if (name.empty())
        return nullptr;
    // Tries the halo folder first; a path that exists but fails to load also falls through to the
    // named-image lookup.
    if (auto path = Bundle::main().pathForResource(name, "png", kHaloFolder)) {
        auto image = Image::load(*path);
        if (image.ok())
            return *image;
    }
    return Image::named(std::string(name) + ".png");
}

void HaloMenuButton::setMenuItem(const Dictionary& item)
{
    m_menuItem = item;
    setAdjustsImageWhenHighlighted(false);
    setAdjustsImageWhenDisabled(false);
    setFrame(Rect(0, 0, kSide, kSide));
    // A missing icon key gives an empty name, which counts as 0 characters and so also gets no
    // image.
    std::string icon = item.count("icon") ? item.at("icon").toString() : std::string();
    // One character stands for "no picture" in the lists, as an empty name does.
    std::shared_ptr<const Image> image;
    if (characterCount(icon) > 1)
        image = bundleImage(icon);
    setImage(image, ControlStateNormal);
    setToolTip(*this, mainscreen::haloItemToolTip(item.count("title") ? item.at("title").toString() : std::string()));
    // A fresh record, so each call replaces whatever accessibility the button had; showMenu later
    // reads it back to mark dimmed items.
    Accessibility menuItem;
    menuItem.role = AccessibleRole::MenuItem;
    setAccessibility(*this, std::move(menuItem));
}

void HaloMenuButton::layoutSubviews()
{
    Button::layoutSubviews();
    // Runs after the base layout so these frames override it.
    if (currentImage()) {
        auto picture = imageView();
        picture->setContentMode(ContentMode::Center);
        picture->setFrame(bounds());
        titleLabel()->setLineBreakMode(LineBreak::WordWrap);
    } else {
        // Without a picture only the title's frame is set, to a fixed rectangle inside the button.
        titleLabel()->setFrame(Rect(3, 0, 51, 57));
    }
}
