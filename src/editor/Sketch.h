#pragma once

// The sketch layer: freehand strokes over the web panes, drawn into the bitmap that the
// sketch view holds, with its tool bar of pens, the eraser, the white background and the
// browse-through switch; and what becomes of a sketch (a mail, the pasteboard, the photos
// library, or a photo loaded as the sketch). Main thread only.

#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

class PVPopoverController;

namespace platform {
class Button;
class Image;
class ImagePickerController;
class ImagePickerDelegate;
class ImageView;
class MailComposeViewController;
class View;
struct ImagePickerMediaInfo;
}

// What the sketch needs from the rest of the main screen.
class SketchHost {
public:
    virtual ~SketchHost() = default;
    // The main view, which the halo and the photo popover are placed in.
    virtual std::shared_ptr<platform::View> mainView() = 0;
    // A mail composer is up: the sketch takes no strokes meanwhile.
    virtual bool isEditingMail() const = 0;
    // The panes' shared tool bar gives way to the sketch tool bar while sketching.
    virtual void setBrowserToolbarHidden(bool hidden) = 0;
    // Opens the sketch halo around `centre`, unless a halo is up already.
    virtual void showSketchHalo(platform::Point centre) = 0;
    // The panes with the sketch over them as a picture: for the pasteboard, or the whole
    // panes' area for the photos library; nothing when it cannot be drawn.
    enum class Picture { ToCopy, ToSave };
    virtual std::shared_ptr<platform::Image> sketchPicture(Picture use) = 0;
    // Shows the composer, whose report the main screen takes.
    virtual void presentMail(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;
    virtual void showNotice(const std::string& text) = 0;
    // The popover reports to the main screen when it is touched away.
    virtual void reportPopoverTo(PVPopoverController& popover) = 0;
    virtual bool isLandscape() const = 0;
};

class Sketch {
public:
    // The sketch's views, which the interface definition fills; the tool bar's buttons the
    // interface may leave out, every use checks them.
    struct Views {
        std::shared_ptr<platform::ImageView> sketchView;
        std::shared_ptr<platform::View> sketchToolBar;
        std::shared_ptr<platform::Button> yellowPainterButton;
        std::shared_ptr<platform::Button> redPainterButton;
        std::shared_ptr<platform::Button> bluePainterButton;
        std::shared_ptr<platform::Button> greenPainterButton;
        std::shared_ptr<platform::Button> deletePainterButton;
        std::shared_ptr<platform::Button> browserModeButton;
        std::shared_ptr<platform::Button> whiteBkgPainterButton;
        std::shared_ptr<platform::Button> shareSketchButton;
    };
    // The pen strokes are drawn with; alpha 0 erases.
    struct Pen {
        float paintingRed { 1 };
        float paintingGreen { 0 };
        float paintingBlue { 0 };
        float paintingAlpha { 1 };
        int paintingLineWidth { 10 };
        bool operator==(const Pen&) const = default;
    };

    explicit Sketch(std::unique_ptr<SketchHost> host);
    ~Sketch();
    Sketch(const Sketch&) = delete;
    Sketch& operator=(const Sketch&) = delete;

    Views& outletsForBinding() { return m_views; }

    // The sketch editor is shown and strokes draw.
    bool isPaintingMode() const { return m_isPaintingMode; }
    const Pen& pen() const { return m_pen; }
    // The stroke being drawn: whether the touch moved, and its last two points.
    bool paintMouseSwiped() const { return m_paintMouseSwiped; }
    platform::Point lastPaintPoint() const { return m_lastPaintPoint; }
    platform::Point lastPaintPoint2() const { return m_lastPaintPoint2; }
    const std::shared_ptr<platform::ImageView>& sketchView() const { return m_views.sketchView; }
    // The popover the photo picker is shown in, made on the first load and kept for the
    // next; nothing before.
    const std::shared_ptr<PVPopoverController>& photoPopover() const { return m_photoPopover; }
    // The photo picker shown in that popover, made with it; nothing before.
    const std::shared_ptr<platform::ImagePickerController>& photoPicker() const { return m_photoPicker; }

    void toggleEditor();
    // The tool bar's share button: the sketch halo beside it.
    void share();
    void eraseAll();
    // A pen, the eraser, the white background or the browse-through switch was pressed.
    void changePaintingColor(platform::Button& sender);

    // Touches in sketch view coordinates: a touch that moves draws a stroke, one that
    // never moved leaves a dot.
    void touchBegan(platform::Point location);
    void touchMoved(platform::Point location);
    void touchEnded();

    void email(const std::shared_ptr<const platform::Image>& image);
    void copy();
    void saveInPhotos();
    // A photo from the library becomes the sketch.
    void loadFromPhotos();
    void photoPicked(platform::ImagePickerController& picker, const platform::ImagePickerMediaInfo& info);

private:
    class PhotoPickerReport;
    void selectPen(const std::shared_ptr<platform::Button>& pressed);
    void toggleBrowseThrough(platform::Button& sender);
    void toggleWhiteBackground(platform::Button& sender);
    template<typename Stroke>
    void drawIntoSketch(Stroke stroke);
    double shareButtonX() const;

    std::unique_ptr<SketchHost> m_host;
    Views m_views;
    Pen m_pen;
    bool m_isPaintingMode { false };
    bool m_paintMouseSwiped { false };
    bool m_whiteBackground { false };
    platform::Point m_lastPaintPoint;
    platform::Point m_lastPaintPoint2;
    std::shared_ptr<platform::ImagePickerController> m_photoPicker;
    std::shared_ptr<PVPopoverController> m_photoPopover;
    // The photo picker's delegate, which hands the choice to photoPicked; the picker holds
    // it weakly, so it goes with the sketch.
    std::shared_ptr<PhotoPickerReport> m_photoPickerReport;
};
