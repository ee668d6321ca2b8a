// The main screen's side of the text style picking: the font button's operation and the
// picker's reports, forwarded to the text style picking, and what it asks of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "editor/TextStylePicking.h"

#include "platform/ui/TextView.h"

using namespace platform;

namespace {

// Answers the text style picking's requests from the controller, held by reference; the controller
// owns the picking, which owns this host.
class ControllerTextStyleHost final : public TextStylePickingHost {
public:
    explicit ControllerTextStyleHost(LumorandeViewController& controller) : m_controller(controller) { }

    std::shared_ptr<View> mainView() override { return m_controller.view(); }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    // Reads the editor's text view at the time of the call, so it is null whenever the editor
    // holds none.
    std::shared_ptr<TextView> documentTextView() override { return m_controller.editor.scribelContentTextView; }
    void refreshCounters() override { m_controller.refreshCounters(); }
    // Presentation is always animated.
    void presentModal(const std::shared_ptr<ViewController>& screen) override { m_controller.presentModalViewController(screen, true); }

    void reportPickerTo(TSTextStylePickerViewController& picker) override
    {
        // The controller becomes the picker's delegate weakly, so the picker's reports come back
        // through the methods below.
        picker.setDelegate(std::weak_ptr<TSTextStylePickerViewControllerDelegate>(m_controller.sharedAs<LumorandeViewController>()));
    }

    void reportPopoverTo(PVPopoverController& popover) override
    {
        popover.setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(m_controller.sharedAs<LumorandeViewController>()));
    }

    std::string firstRunFontType() const override { return LumorandeViewController::firstRunFontType(); }
    std::string firstRunFontSize() const override { return LumorandeViewController::firstRunFontSize(); }
    std::string colorAsText(const Color& color) const override { return LumorandeViewController::colorAsText(color); }

private:
    LumorandeViewController& m_controller;
};

}

// This must run before increaseDecreaseFontSize or any picker report, since those dereference
// m_textStylePicking without a check.
void LumorandeViewController::makeTextStylePicking()
{
    m_textStylePicking = std::make_unique<TextStylePicking>(std::make_unique<ControllerTextStyleHost>(*this));
}

void LumorandeViewController::increaseDecreaseFontSize()
{
    m_textStylePicking->open();
}

bool LumorandeViewController::textStylePickerDelegateImplements(TSTextStylePickerViewControllerDelegate::Message) const
{
    // Every delegate message is claimed, so the picker sends all of them, including the
    // default-style one that is left empty here.
    return true;
}

void LumorandeViewController::textStylePickerViewController_userSelectedFont(TSTextStylePickerViewController&, const Font& font)
{
    m_textStylePicking->fontChosen(font);
}

void LumorandeViewController::textStylePickerViewController_userSelectedTextColor(TSTextStylePickerViewController&, const Color& color)
{
    m_textStylePicking->textColorChosen(color);
}

void LumorandeViewController::textStylePickerViewControllerSelectedCustomStyle(TSTextStylePickerViewController& picker)
{
    m_textStylePicking->customStyleChosen(picker);
}

// The picker's own default style is not used: restoring goes to the device's default.
void LumorandeViewController::textStylePickerViewControllerSelectedDefaultStyle(TSTextStylePickerViewController&)
{
}

void LumorandeViewController::textStylePickerViewController_replaceDefaultStyleWithFont_textColor(
    TSTextStylePickerViewController&, const Font&, const Color&)
{
    // The font and colour the picker passes are ignored; the picking decides what the default is.
    m_textStylePicking->defaultStyleRestored();
}

void LumorandeViewController::textStylePickerViewControllerIsDone(TSTextStylePickerViewController& picker)
{
    // The picker is passed on along with the report.
    m_textStylePicking->done(picker);
}
