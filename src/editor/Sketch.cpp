// Each touch move draws one quadratic segment from the last point to the new one, its
// control point leaving the last point in the direction the finger arrived from, so the
// segments join smoothly. A pen with alpha 0 erases.

#include "editor/Sketch.h"

#include "views/PVPopoverController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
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
#include <utility>

using namespace platform;

// Receives the sketch's own photo picker's reports; a cancel does nothing here.
class Sketch::PhotoPickerReport final : public ImagePickerDelegate {
public:
    explicit PhotoPickerReport(Sketch& sketch) : m_sketch(sketch) { }
    void imagePickerControllerDidCancel(ImagePickerController&) override { }
    void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerMediaInfo& info) override
    {
        m_sketch.photoPicked(picker, info);
    }

private:
    Sketch& m_sketch;
};

// The report holds the sketch by reference and is owned by it. It becomes the picker's delegate in
// loadFromPhotos.
Sketch::Sketch(std::unique_ptr<SketchHost> host) : m_host(std::move(host)), m_photoPickerReport(std::make_shared<PhotoPickerReport>(*this))
{
}

Sketch::~Sketch() = default;

// Draws the current sketch into a new bitmap, lets `stroke` draw over it, and makes the
// result the sketch.
template<typename Stroke>
void Sketch::drawIntoSketch(Stroke stroke)
{
    auto& sketchView = m_views.sketchView;
    if (!sketchView)
        return;
    Size size = sketchView->bounds().size;
    auto context = BitmapContext::createForImage(size);
    if (!context)
        return;
    // Each stroke redraws the whole current picture into a fresh bitmap of the view's bounds, so
    // every move costs a full-size redraw.
    if (auto& image = sketchView->image())
        context->drawImage(*image, Rect(0, 0, size.width, size.height));
    context->setLineCap(LineCap::Round);
    context->setLineJoin(LineJoin::Round);
    context->setLineWidth(m_pen.paintingLineWidth);
    // Clear blending removes whatever the stroke covers, so no stroke colour is set.
    if (m_pen.paintingAlpha == 0)
        context->setBlendMode(BlendMode::Clear);
    else
        context->setStrokeColor(Color::rgb(m_pen.paintingRed, m_pen.paintingGreen, m_pen.paintingBlue, m_pen.paintingAlpha));
    stroke(*context);
    sketchView->setImage(context->makeUIImage());
}

void Sketch::toggleEditor()
{
    m_isPaintingMode = !m_isPaintingMode;
    if (m_views.sketchToolBar)
        m_views.sketchToolBar->setHidden(!m_isPaintingMode);
    if (m_views.sketchView) {
        m_views.sketchView->setHidden(!m_isPaintingMode);
        m_views.sketchView->setUserInteractionEnabled(m_isPaintingMode);
    }
    // The browser toolbar is hidden exactly while painting.
    m_host->setBrowserToolbarHidden(m_isPaintingMode);
}

double Sketch::shareButtonX() const
{
    auto main = m_host->mainView();
    auto& button = m_views.shareSketchButton;
    // This is the share button's x in main-view coordinates, or 0 when either view is missing.
    return button && main ? button->convertRectToView(button->bounds(), main.get()).origin.x : 0;
}

void Sketch::share()
{
    // Example: a button at x 600 puts the halo's centre at (642, 176).
    m_host->showSketchHalo(Point { shareButtonX() + 42, 176 });
}

void Sketch::eraseAll()
{
    if (m_views.sketchView)
        m_views.sketchView->setImage(nullptr);
}

void Sketch::selectPen(const std::shared_ptr<Button>& pressed)
{
    // Only the pressed button stays selected; the white background button is not in the list and
    // keeps its state.
    for (auto* button : { &m_views.yellowPainterButton, &m_views.redPainterButton, &m_views.bluePainterButton, &m_views.greenPainterButton,
             &m_views.deletePainterButton, &m_views.browserModeButton }) {
        if (*button)
            (*button)->setSelected(*button == pressed);
    }
    m_isPaintingMode = true;
    if (m_views.sketchView)
        m_views.sketchView->setUserInteractionEnabled(true);
}

void Sketch::changePaintingColor(Button& sender)
{
    const std::pair<std::shared_ptr<Button>*, Pen> pens[] = {
        { &m_views.yellowPainterButton, { 1, 1, 0, 0.05f, 20 } },
        { &m_views.redPainterButton, { 1, 0, 0, 1, 10 } },
        { &m_views.bluePainterButton, { 0, 0, 1, 1, 5 } },
        { &m_views.greenPainterButton, { 0, 1, 0, 1, 15 } },
        { &m_views.deletePainterButton, { 1, 1, 1, 0, 20 } },
    };
    // A sender that is not one of the pen buttons falls through to the two toggles below.
    for (auto& [button, pen] : pens) {
        if (button->get() == &sender) {
            selectPen(*button);
            m_pen = pen;
            return;
        }
    }
    if (m_views.browserModeButton.get() == &sender)
        toggleBrowseThrough(sender);
    else if (m_views.whiteBkgPainterButton.get() == &sender)
        toggleWhiteBackground(sender);
}

// Browsing through lets touches reach the pages under the sketch and drops the white
// background; pressed again, the sketch takes touches again.
void Sketch::toggleBrowseThrough(Button& sender)
{
    auto& sketchView = m_views.sketchView;
    // The sketch takes touches again only when it was ignoring them; with no sketch view, this
    // takes the browse-through branch.
    bool takesTouches = sketchView && !sketchView->isUserInteractionEnabled();
    if (sketchView)
        sketchView->setUserInteractionEnabled(takesTouches);
    sender.setSelected(!sender.isSelected());
    if (takesTouches) {
        m_isPaintingMode = true;
        return;
    }
    if (sketchView)
        sketchView->setBackgroundColor(Color::clear());
    if (m_views.whiteBkgPainterButton)
        m_views.whiteBkgPainterButton->setSelected(false);
    m_isPaintingMode = false;
    m_whiteBackground = false;
}

void Sketch::toggleWhiteBackground(Button& sender)
{
    m_isPaintingMode = true;
    if (m_views.browserModeButton)
        m_views.browserModeButton->setSelected(false);
    // The button's selection and m_whiteBackground are flipped separately.
    sender.setSelected(!sender.isSelected());
    m_whiteBackground = !m_whiteBackground;
    if (m_views.sketchView) {
        m_views.sketchView->setUserInteractionEnabled(true);
        m_views.sketchView->setBackgroundColor(m_whiteBackground ? Color::white() : Color::clear());
    }
}

void Sketch::touchBegan(Point location)
{
    // Both points start at the touch, so the first move's control point aims along a fixed
    // direction.
    m_paintMouseSwiped = false;
    m_lastPaintPoint = location;
    m_lastPaintPoint2 = location;
}

void Sketch::touchMoved(Point c)
{
    if (!m_isPaintingMode || m_host->isEditingMail())
        return;
    m_paintMouseSwiped = true;
    Point p1 = m_lastPaintPoint;
    Point p2 = m_lastPaintPoint2;
    drawIntoSketch([&](GraphicsContext& context) {
        // Example: p1 = p2 = (100, 100) and c = (130, 140). atan2(0, 0) is 0, so the angle is pi.
        // The distance is 50 / 3 ≈ 16.7, so the control point is (83.3, 100).
        double angle = std::atan2(p2.y - p1.y, p2.x - p1.x) + std::numbers::pi;
        double distance = std::hypot(c.x - p1.x, c.y - p1.y) / 3;
        Point control(p1.x + distance * std::cos(angle), p1.y + distance * std::sin(angle));
        context.beginPath();
        context.moveTo(p1);
        context.addQuadCurveTo(control, c);
        context.strokePath();
    });
    // The previous point becomes the one the next segment's direction is taken from.
    m_lastPaintPoint2 = p1;
    m_lastPaintPoint = c;
}

void Sketch::touchEnded()
{
    // Only a touch with no moves gets here, and it draws a dot.
    if (!m_isPaintingMode || m_host->isEditingMail() || m_paintMouseSwiped)
        return;
    Point dot = m_lastPaintPoint;
    drawIntoSketch([&](GraphicsContext& context) {
        context.beginPath();
        context.moveTo(dot);
        // A zero-length line with round caps draws a round dot of the pen's width.
        context.addLineTo(dot);
        context.strokePath();
    });
}

void Sketch::email(const std::shared_ptr<const Image>& image)
{
    // With no image or no mail account, nothing is presented.
    if (!image || !MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    auto jpeg = image->jpegData(0.75);
    // If JPEG encoding at quality 0.75 fails, the mail still goes out, without the attachment.
    if (jpeg.ok())
        composer->addAttachmentData(jpeg.value(), "image/jpg", "lumorandeSketch.jpg");
    composer->setSubject("Lumorande Sketch for your interest!");
    composer->setMessageBody(format("<br/><br/>%@", "Sent from Tellora App"), true);
    m_host->presentMail(composer);
}

void Sketch::copy()
{
    // The message says what happened: nothing drawn means nothing copied.
    auto image = m_host->sketchPicture(SketchHost::Picture::ToCopy);
    if (!image) {
        m_host->showNotice("The sketch could not be copied.");
        return;
    }
    Pasteboard::general().setImage(image);
    m_host->showNotice("Sketch copied to Pasteboard. You can paste it in other Apps");
}

void Sketch::saveInPhotos()
{
    auto image = m_host->sketchPicture(SketchHost::Picture::ToSave);
    // A missing picture becomes an error, so both failures share the log and notice below.
    auto written = image ? PhotoLibrary::writeImage(*image) : Result<std::string>(Error::withDescription("The sketch could not be drawn."));
    if (!written.ok()) {
        platform::log(format("Sketch not saved: %@", written.error().localizedDescription()));
        m_host->showNotice("The sketch could not be saved in your Photos Library.");
        return;
    }
    m_host->showNotice("Sketch saved in your Photos Library");
}

void Sketch::loadFromPhotos()
{
    auto main = m_host->mainView();
    if (!main)
        return;
    // The picker and the popover are made once and reused on later loads.
    if (!m_photoPicker) {
        m_photoPicker = std::make_shared<ImagePickerController>();
        m_photoPicker->setDelegate(m_photoPickerReport);
    }
    auto& picker = m_photoPicker;
    picker->setSourceType(ImagePickerSourceType::PhotoLibrary);
    picker->setAllowsEditing(false);
    picker->setTitle("Load Sketch");
    if (!m_photoPopover) {
        m_photoPopover = PVPopoverController::initWithContentViewController(picker);
        m_host->reportPopoverTo(*m_photoPopover);
    }
    m_photoPopover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
        Rect(shareButtonX() + 22, 216, 400, 400), main, PVPopoverArrowDirectionDown, false);
}

void Sketch::photoPicked(ImagePickerController& picker, const ImagePickerMediaInfo& info)
{
    if (auto& sketchView = m_views.sketchView) {
        Rect frame = sketchView->frame();
        // The sketch is moved up 44 points; in landscape it becomes max(1024, width) x 724, so a
        // 1180-wide view gives 1180 x 724. In portrait only the width changes.
        frame.origin.y = -44;
        // Across the screen, which a wide window makes wider than the device's.
        auto main = m_host->mainView();
        const double across = main ? main->bounds().size.width : 0;
        if (m_host->isLandscape())
            frame.size = Size(std::max(1024.0, across), 724);
        else
            frame.size.width = std::max(768.0, across);
        sketchView->setFrame(frame);
        sketchView->setImage(info.originalImage);
    }
    // Both the picker and the popover are dismissed, whichever of them showed the pick.
    picker.dismissModalViewControllerAnimated(true);
    if (m_photoPopover)
        m_photoPopover->dismissPopoverAnimated(true);
}
