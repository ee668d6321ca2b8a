#pragma once

// The main screen's drawn popovers: their look, and the one list popover shown now (the
// read-aloud voice list). The text style picker's and the photo picker's popovers belong
// to their features. Main thread only.

#include <memory>
#include <string>
#include <utility>

class PVPopoverController;
struct PVPopoverContainerViewProperties;

class Popovers {
public:
    // The main screen's popover look.
    static std::shared_ptr<PVPopoverContainerViewProperties> look();

    // The popover shown now; nothing when none is.
    const std::shared_ptr<PVPopoverController>& popoverController() const { return m_shown; }
    void setPopoverController(std::shared_ptr<PVPopoverController> popover) { m_shown = std::move(popover); }
    // The popover shown now, which is then forgotten.
    std::shared_ptr<PVPopoverController> takeShown() { return std::move(m_shown); }
    // The name of the class the screen's popovers are made of, set as the screen is built.
    const std::string& popoverClass() const { return m_popoverClass; }
    void setPopoverClass(std::string name) { m_popoverClass = std::move(name); }

private:
    std::shared_ptr<PVPopoverController> m_shown;
    std::string m_popoverClass;
};
