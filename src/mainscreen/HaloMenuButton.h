#pragma once

// HaloMenuButton: one round item button of the halo menu. It stands for one halo item
// (a dictionary with "title", "icon" and "subMenu") and shows the item's icon; the back
// button in the middle of the ring is a HaloMenuButton without an item.

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HaloMenuButton : public platform::Button {
public:
    static constexpr double kSide = 76;

    // A custom button of 76 x 76 with a small white two-line title; its image is not
    // dimmed when the button is disabled. Make buttons with create().
    HaloMenuButton();
    static std::shared_ptr<HaloMenuButton> create();

    // The item the button stands for; nothing for the back button.
    const std::optional<platform::Dictionary>& menuItem() const { return m_menuItem; }
    // Keeps the item and shows the icon it names: an icon name of one character or none
    // means no image.
    void setMenuItem(const platform::Dictionary& item);

    const std::string& buttonIdentifier() const { return m_buttonIdentifier; }
    void setButtonIdentifier(std::string identifier) { m_buttonIdentifier = std::move(identifier); }

    void layoutSubviews() override;

    // A picture of the bundle for the halo: looked up among the halo resources first,
    // then among the bundle's pictures. Null when there is none.
    static std::shared_ptr<const platform::Image> bundleImage(std::string_view name);

private:
    std::optional<platform::Dictionary> m_menuItem;
    std::string m_buttonIdentifier;
};
