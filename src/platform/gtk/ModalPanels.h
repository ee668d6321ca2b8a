#pragma once

// Private to the desktop backend: alerts and action sheets of the view model shown by the
// desktop. An alert that is shown becomes a modal dialog over the window with its title,
// message and buttons (while it is up the window takes no pointer input, as the device's
// alerts allowed none); an action sheet becomes a popover pointing at the rectangle it was
// shown from, with its title and buttons over the views it holds. A button clicked there
// is the model's button tap; a sheet's popover closed by a click elsewhere is the model's
// tap outside. A panel whose alert or sheet the program dismissed closes.

#include "platform/graphics/Geometry.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace platform::gtk {

class RunLoopGLib;

class ModalPanels {
public:
    // `toStage` places a rectangle of the window's points in `stage`.
    ModalPanels(GtkWindow* parent, GtkWidget* stage, RunLoopGLib& driver, std::function<Rect(const Rect&)> toStage);
    ~ModalPanels();
    ModalPanels(const ModalPanels&) = delete;
    ModalPanels& operator=(const ModalPanels&) = delete;

    // Shows the alerts and sheets that appeared and closes those that went.
    void update();

    // The panels shown now (GtkWindow dialogs and GtkPopovers), newest last.
    std::vector<GtkWidget*> shownPanels() const;
    // Whether an alert is up: until it is answered the window takes no pointer input.
    bool blocksWindow() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
