// The sketch's part of the main screen: the drawing over the panes (inside the panes' area,
// so the copied, saved and mailed pictures show it over the pages) and the pen bar, which
// takes the place of the shared browser buttons in the main tool bar while sketching.

#include "mainscreen/MainInterfaceAreas.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Toolbar.h"

using namespace platform;

namespace mainscreen {

void defineSketch(InterfaceTree& tree, const BrowserArea& area)
{
    const auto& layout = tree.layout();
    const double b = layout.buttonWidth();
    const Color tint = palette::onDark();

    auto drawing = tree.outlet("sketchView", ImageView::create(area.browsersView->bounds()), area.browsersView, Visibility::Hidden);
    drawing->setBackgroundColor(Color::clear());
    drawing->setOpaque(false);
    drawing->setUserInteractionEnabled(false);
    drawing->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    auto bar = tree.outlet(
        "sketchToolBar", View::create(Rect(0, 0, b * 10 + 4, InterfaceLayout::kBarHeight)), area.mainToolBar, Visibility::Hidden);
    struct Tool {
        const char* outlet;
        const char* picture;
        const char* icon;
        const char* title;
        const char* action;
    };
    // The pens are the project's own pictures; the other tools the theme's icons.
    const Tool tools[] = {
        { "yellowPainterButton", "sketchPenYellow.png", nullptr, "Y", "changeSketchPaintingColor" },
        { "redPainterButton", "sketchPenRed.png", nullptr, "R", "changeSketchPaintingColor" },
        { "bluePainterButton", "sketchPenBlue.png", nullptr, "B", "changeSketchPaintingColor" },
        { "greenPainterButton", "sketchPenGreen.png", nullptr, "G", "changeSketchPaintingColor" },
        { "deletePainterButton", nullptr, "edit-clear", "Erase", "changeSketchPaintingColor" },
        { "browserModeButton", nullptr, "input-mouse", "Browse", "changeSketchPaintingColor" },
        { "whiteBkgPainterButton", "sketchWhiteBackground.png", nullptr, "W", "changeSketchPaintingColor" },
        { nullptr, nullptr, "user-trash", "Clear", "eraseAllSketch" },
        { "shareSketchButton", nullptr, "send-to", "Share", "shareSketch" },
        { nullptr, nullptr, "window-close", "x", "toggleSkecthEditor" },
    };
    double x = 2;
    for (const auto& tool : tools) {
        Rect frame(x, 0, b, InterfaceLayout::kBarHeight);
        std::shared_ptr<Button> button;
        if (tool.picture) {
            button = Button::create(ButtonType::Custom, frame);
            if (auto picture = Image::named(tool.picture))
                button->setImage(picture, ControlStateNormal);
            else
                button->setTitle(tool.title, ControlStateNormal);
        } else {
            button = tree.iconButton(frame, tool.icon, tool.title, tint);
        }
        // The chosen pen is marked by its selected state.
        button->setBackgroundImage(nullptr, ControlStateNormal);
        if (tool.outlet)
            tree.outlet(tool.outlet, button, bar);
        else
            tree.plain(button, bar);
        tree.connect(button, tool.action);
        x += b;
    }
}

}
