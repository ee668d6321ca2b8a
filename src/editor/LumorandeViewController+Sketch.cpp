// The main screen's side of the sketch layer: its operations, forwarded to the sketch, and
// what the sketch asks of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "editor/Sketch.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Sharing.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/ImagePickerController.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

// Answers the sketch's requests by reaching into the controller, which it holds by reference and
// does not own. The controller owns the Sketch and the Sketch owns this host, so the host lives no
// longer than the controller.
class ControllerSketchHost final : public SketchHost {
public:
    explicit ControllerSketchHost(LumorandeViewController& controller) : m_controller(controller) { }

    std::shared_ptr<View> mainView() override { return m_controller.view(); }

    bool isEditingMail() const override { return m_controller.sharing().isEditingMail(); }

    void setBrowserToolbarHidden(bool hidden) override
    {
        // Without a toolbar, nothing is hidden or shown.
        if (auto& toolbar = m_controller.webPanes().views().browsersMainToolbar)
            toolbar->setHidden(hidden);
    }

    void showSketchHalo(Point centre) override
    {
        auto& c = m_controller;
        // This never opens a second menu while one shows, and does nothing without a menu or main
        // view; the visible flag is set before the menu's view is added.
        if (c.halo().isMenuVisible() || !c.halo().menu() || !c.view())
            return;
        c.halo().setMenuVisible(true);
        c.view()->addSubview(c.halo().menu()->view());
        c.halo().menu()->displayLumorandeSketchMenu(centre);
    }

    std::shared_ptr<Image> sketchPicture(Picture use) override
    {
        using Use = LumorandeViewController::SketchImageUse;
        // The sketch's save use renders the whole root view and any other use renders the panes
        // area.
        return m_controller.sketchImage(use == Picture::ToSave ? Use::SaveInPhotos : Use::Copy);
    }

    void presentMail(const std::shared_ptr<MailComposeViewController>& composer) override { m_controller.sharing().presentMail(composer); }

    void showNotice(const std::string& text) override
    {
        // The notice stays for a display time of 5.0 under the controller's alert title.
        m_controller.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, text, 5.0);
    }

    std::weak_ptr<ImagePickerDelegate> photoPickerDelegate() override
    {
        // The controller itself is the picker's delegate, held weakly so the picker does not keep
        // it alive.
        return std::weak_ptr<ImagePickerDelegate>(m_controller.sharedAs<LumorandeViewController>());
    }

    void reportPopoverTo(PVPopoverController& popover) override
    {
        popover.setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(m_controller.sharedAs<LumorandeViewController>()));
    }

    bool isLandscape() const override { return m_controller.screenWindow().isLandscape(); }

private:
    LumorandeViewController& m_controller;
};

}

// This must run before any of the sketch operations below, since each one dereferences m_sketch
// without a check.
void LumorandeViewController::makeSketch()
{
    m_sketch = std::make_unique<Sketch>(std::make_unique<ControllerSketchHost>(*this));
}

void LumorandeViewController::toggleSkecthEditor()
{
    m_sketch->toggleEditor();
}

void LumorandeViewController::shareSketch()
{
    m_sketch->share();
}

void LumorandeViewController::eraseAllSketch()
{
    m_sketch->eraseAll();
}

void LumorandeViewController::changeSketchPaintingColor(Button& sender)
{
    m_sketch->changePaintingColor(sender);
}

void LumorandeViewController::sketchTouchMoved(Point location)
{
    m_sketch->touchMoved(location);
}

void LumorandeViewController::sketchTouchEnded()
{
    m_sketch->touchEnded();
}

void LumorandeViewController::emailSketch(const std::shared_ptr<const Image>& image)
{
    m_sketch->email(image);
}

void LumorandeViewController::copySketch()
{
    m_sketch->copy();
}

void LumorandeViewController::saveSketchInPhotos()
{
    m_sketch->saveInPhotos();
}

void LumorandeViewController::loadSketchFromPhotos()
{
    m_sketch->loadFromPhotos();
}

void LumorandeViewController::imagePickerController_didFinishPickingMediaWithInfo(
    ImagePickerController& picker, const ImagePickerMediaInfo& info)
{
    // Picks from the controller's own picker end in the same photoPicked as those from the
    // sketch's picker.
    m_sketch->photoPicked(picker, info);
}

// A picture of the sketch over the panes, sized for where it goes.
std::shared_ptr<Image> LumorandeViewController::sketchImage(SketchImageUse use)
{
    auto& root = paneLayout().views().browsersRootView;
    auto& panes = documentEditor().panesArea();
    // Both views are needed even when only one of them is rendered.
    if (!root || !panes)
        return nullptr;
    auto& rendered = use == SketchImageUse::SaveInPhotos ? root : panes;
    Size rootSize = root->frame().size;
    Size size;
    if (screenWindow().isLandscape())
        size = isPad() ? Size { rootSize.width, rootSize.height - 236 } : Size { 480, rootSize.height };
    else if (!isPad())
        size = Size { 320, 480 };
    else if (use == SketchImageUse::Mail)
        size = rootSize;
    else
        size = Size { panes->frame().size.width, panes->frame().size.height - 44 };
    // A root shorter than 236 in landscape on a pad, or an empty panes area, ends here with no
    // image.
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto context = BitmapContext::createForImage(size);
    if (!context)
        return nullptr;
    // The chosen view is rendered into a bitmap of the size picked above, which may differ from
    // the view's own size.
    ViewRenderer::renderInContext(*rendered, *context);
    return context->makeUIImage();
}
