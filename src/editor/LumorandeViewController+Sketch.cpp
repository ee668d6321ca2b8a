// The sketch layer: freehand strokes over the web panes, rendered into the bitmap that the
// sketch view holds. Each touch move draws one quadratic segment from the last point to
// the new one, its control point leaving the last point in the direction the finger
// arrived from, so the segments join smoothly. A pen with alpha 0 erases.

#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/HaloMenuViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace platform;

namespace {

struct Pen {
    float red, green, blue, alpha;
    int width;
};

// Draws the current sketch into a new bitmap, lets `stroke` draw over it, and makes the
// result the sketch.
template<typename Stroke>
void drawIntoSketch(LumorandeViewController::SketchState& sketch, Stroke stroke)
{
    auto& sketchView = sketch.sketchView;
    if (!sketchView)
        return;
    Size size = sketchView->bounds().size;
    auto context = BitmapContext::createForImage(size);
    if (!context)
        return;
    if (auto& image = sketchView->image())
        context->drawImage(*image, Rect(0, 0, size.width, size.height));
    context->setLineCap(LineCap::Round);
    context->setLineJoin(LineJoin::Round);
    context->setLineWidth(sketch.paintingLineWidth);
    if (sketch.paintingAlpha == 0)
        context->setBlendMode(BlendMode::Clear);
    else
        context->setStrokeColor(Color::rgb(sketch.paintingRed, sketch.paintingGreen, sketch.paintingBlue, sketch.paintingAlpha));
    stroke(*context);
    sketchView->setImage(context->makeUIImage());
}

}

void LumorandeViewController::toggleSkecthEditor()
{
    sketch.isPaintingMode = !sketch.isPaintingMode;
    if (sketch.sketchToolBar)
        sketch.sketchToolBar->setHidden(!sketch.isPaintingMode);
    if (sketch.sketchView) {
        sketch.sketchView->setHidden(!sketch.isPaintingMode);
        sketch.sketchView->setUserInteractionEnabled(sketch.isPaintingMode);
    }
    if (browser.browsersMainToolbar)
        browser.browsersMainToolbar->setHidden(sketch.isPaintingMode);
}

void LumorandeViewController::shareSketch()
{
    if (shell.isHaloMenuVisible || !halo.haloMenuVC || !view())
        return;
    double x = sketch.shareSketchButton
        ? sketch.shareSketchButton->convertRectToView(sketch.shareSketchButton->bounds(), view().get()).origin.x
        : 0;
    shell.isHaloMenuVisible = true;
    view()->addSubview(halo.haloMenuVC->view());
    halo.haloMenuVC->displayLumorandeSketchMenu(Point { x + 42, 176 });
}

void LumorandeViewController::eraseAllSketch()
{
    if (sketch.sketchView)
        sketch.sketchView->setImage(nullptr);
}

void LumorandeViewController::changeSketchPaintingColor(Button& sender)
{
    auto select = [&](const std::shared_ptr<Button>& pressed) {
        for (auto* button : { &sketch.yellowPainterButton, &sketch.redPainterButton, &sketch.bluePainterButton, &sketch.greenPainterButton,
                 &sketch.deletePainterButton, &sketch.browserModeButton }) {
            if (*button)
                (*button)->setSelected(*button == pressed);
        }
        sketch.isPaintingMode = true;
        if (sketch.sketchView)
            sketch.sketchView->setUserInteractionEnabled(true);
    };
    const std::pair<std::shared_ptr<Button>*, Pen> pens[] = {
        { &sketch.yellowPainterButton, { 1, 1, 0, 0.05f, 20 } },
        { &sketch.redPainterButton, { 1, 0, 0, 1, 10 } },
        { &sketch.bluePainterButton, { 0, 0, 1, 1, 5 } },
        { &sketch.greenPainterButton, { 0, 1, 0, 1, 15 } },
        { &sketch.deletePainterButton, { 1, 1, 1, 0, 20 } },
    };
    for (auto& [button, pen] : pens) {
        if (button->get() == &sender) {
            select(*button);
            sketch.paintingRed = pen.red;
            sketch.paintingGreen = pen.green;
            sketch.paintingBlue = pen.blue;
            sketch.paintingAlpha = pen.alpha;
            sketch.paintingLineWidth = pen.width;
            return;
        }
    }
    if (sketch.browserModeButton.get() == &sender) {
        bool takesTouches = sketch.sketchView && !sketch.sketchView->isUserInteractionEnabled();
        if (sketch.sketchView)
            sketch.sketchView->setUserInteractionEnabled(takesTouches);
        sender.setSelected(!sender.isSelected());
        if (takesTouches) {
            sketch.isPaintingMode = true;
        } else {
            if (sketch.sketchView)
                sketch.sketchView->setBackgroundColor(Color::clear());
            if (sketch.whiteBkgPainterButton)
                sketch.whiteBkgPainterButton->setSelected(false);
            sketch.isPaintingMode = false;
            sketch.whiteBackground = false;
        }
        return;
    }
    if (sketch.whiteBkgPainterButton.get() == &sender) {
        sketch.isPaintingMode = true;
        if (sketch.browserModeButton)
            sketch.browserModeButton->setSelected(false);
        sender.setSelected(!sender.isSelected());
        sketch.whiteBackground = !sketch.whiteBackground;
        if (sketch.sketchView) {
            sketch.sketchView->setUserInteractionEnabled(true);
            sketch.sketchView->setBackgroundColor(sketch.whiteBackground ? Color::white() : Color::clear());
        }
    }
}

void LumorandeViewController::sketchTouchMoved(Point c)
{
    if (!sketch.isPaintingMode || sharing.isEditingMail)
        return;
    sketch.paintMouseSwiped = true;
    Point p1 = sketch.lastPaintPoint;
    Point p2 = sketch.lastPaintPoint2;
    drawIntoSketch(sketch, [&](GraphicsContext& context) {
        double angle = std::atan2(p2.y - p1.y, p2.x - p1.x) + std::numbers::pi;
        double distance = std::hypot(c.x - p1.x, c.y - p1.y) / 3;
        Point control(p1.x + distance * std::cos(angle), p1.y + distance * std::sin(angle));
        context.beginPath();
        context.moveTo(p1);
        context.addQuadCurveTo(control, c);
        context.strokePath();
    });
    sketch.lastPaintPoint2 = p1;
    sketch.lastPaintPoint = c;
}

void LumorandeViewController::sketchTouchEnded()
{
    if (!sketch.isPaintingMode || sharing.isEditingMail || sketch.paintMouseSwiped)
        return;
    Point dot = sketch.lastPaintPoint;
    drawIntoSketch(sketch, [&](GraphicsContext& context) {
        context.beginPath();
        context.moveTo(dot);
        context.addLineTo(dot);
        context.strokePath();
    });
}

void LumorandeViewController::emailSketch(const std::shared_ptr<const Image>& image)
{
    if (!image || !MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(std::weak_ptr<MailComposeDelegate>(sharedAs<LumorandeViewController>()));
    auto jpeg = image->jpegData(0.75);
    if (jpeg.ok())
        composer->addAttachmentData(jpeg.value(), "image/jpg", "lumorandeSketch.jpg");
    composer->setSubject("Lumorande Sketch for your interest!");
    composer->setMessageBody(format("<br/><br/>%@", "Sent from Tellora App"), true);
    sharing.isEditingMail = true;
    presentModalViewController(composer, true);
}

void LumorandeViewController::copySketch()
{
    // The message says what happened: nothing drawn means nothing copied.
    auto image = sketchImage(SketchImageUse::Copy);
    if (!image) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, "The sketch could not be copied.", 5.0);
        return;
    }
    Pasteboard::general().setImage(image);
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Sketch copied to Pasteboard. You can paste it in other Apps", 5.0);
}

void LumorandeViewController::saveSketchInPhotos()
{
    auto image = sketchImage(SketchImageUse::SaveInPhotos);
    auto written = image ? PhotoLibrary::writeImage(*image) : Result<std::string>(Error::withDescription("The sketch could not be drawn."));
    if (!written.ok()) {
        platform::log(format("Sketch not saved: %@", written.error().localizedDescription()));
        popupToastNotification_desc_displaytime(kTellAlertTitle, "The sketch could not be saved in your Photos Library.", 5.0);
        return;
    }
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Sketch saved in your Photos Library", 5.0);
}

void LumorandeViewController::loadSketchFromPhotos()
{
    auto& picker = views.photoPicker;
    if (!picker || !view())
        return;
    picker->setSourceType(ImagePickerSourceType::PhotoLibrary);
    picker->setDelegate(std::weak_ptr<ImagePickerDelegate>(sharedAs<LumorandeViewController>()));
    picker->setAllowsEditing(false);
    picker->setTitle("Load Sketch");
    if (!sketch.photoPopover) {
        sketch.photoPopover = PVPopoverController::initWithContentViewController(picker);
        sketch.photoPopover->setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(sharedAs<LumorandeViewController>()));
    }
    double x = sketch.shareSketchButton
        ? sketch.shareSketchButton->convertRectToView(sketch.shareSketchButton->bounds(), view().get()).origin.x
        : 0;
    sketch.photoPopover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
        Rect(x + 22, 216, 400, 400), view(), PVPopoverArrowDirectionDown, false);
}

void LumorandeViewController::imagePickerController_didFinishPickingMediaWithInfo(
    ImagePickerController& picker, const ImagePickerMediaInfo& info)
{
    if (auto& sketchView = sketch.sketchView) {
        Rect frame = sketchView->frame();
        frame.origin.y = -44;
        // Across the screen, which a wide window makes wider than the device's.
        const double across = view() ? view()->bounds().size.width : 0;
        if (shell.isOrientationLandscape)
            frame.size = Size(std::max(1024.0, across), 724);
        else
            frame.size.width = std::max(768.0, across);
        sketchView->setFrame(frame);
        sketchView->setImage(info.originalImage);
    }
    picker.dismissModalViewControllerAnimated(true);
    if (sketch.photoPopover)
        sketch.photoPopover->dismissPopoverAnimated(true);
}
