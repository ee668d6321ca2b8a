// The document's text style: the font button opens the text style picker (in a popover
// by the button on the tablet, on a screen of its own on the phone), and the main screen,
// as the picker's delegate, gives the text view each font or colour at once and keeps the
// choice in the user defaults under "scribelFontType", "scribelFontSize" and
// "scribelFontColor".

#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"

using namespace platform;

void LumorandeViewController::increaseDecreaseFontSize()
{
    auto picker = TSTextStylePickerViewController::textStylePickerViewController();
    picker->setDelegate(std::static_pointer_cast<TSTextStylePickerViewControllerDelegate>(sharedAs<LumorandeViewController>()));
    if (auto& textView = editor.scribelContentTextView) {
        picker->setSelectedTextColour(textView->textColor());
        picker->setSelectedFont(textView->font());
    }
    auto navigation = NavigationController::initWithRootViewController(picker);
    editor.textStylePicker = picker;
    if (!isPad()) {
        presentModalViewController(navigation, true);
        return;
    }
    auto popover = PVPopoverController::initWithContentViewController(navigation);
    popover->setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(sharedAs<LumorandeViewController>()));
    popovers.textStylePopover = popover;
    // Anchored at the font button; without one, at the top of the document.
    auto main = view();
    Rect anchor(main->bounds().midX(), main->bounds().minY() + 44, 1, 1);
    if (auto& button = editor.changeFontSize; button && button->superview())
        anchor = main->convertRectFromView(button->frame(), button->superview().get());
    popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(anchor, main, PVPopoverArrowDirectionAny, true);
}

bool LumorandeViewController::textStylePickerDelegateImplements(TSTextStylePickerViewControllerDelegate::Message) const
{
    return true;
}

void LumorandeViewController::textStylePickerViewController_userSelectedFont(TSTextStylePickerViewController&, const Font& font)
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setFont(font);
    auto& defaults = UserDefaults::standard();
    defaults.set("scribelFontType", font.name());
    defaults.set("scribelFontSize", format("%f", font.pointSize()));
    refreshCounters();
}

void LumorandeViewController::textStylePickerViewController_userSelectedTextColor(TSTextStylePickerViewController&, const Color& color)
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setTextColor(color);
    UserDefaults::standard().set("scribelFontColor", colorAsText(color));
}

void LumorandeViewController::textStylePickerViewControllerSelectedCustomStyle(TSTextStylePickerViewController& picker)
{
    const Font& font = picker.selectedFont();
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setFont(font);
    UserDefaults::standard().set("scribelFontType", font.name());
    refreshCounters();
}

void LumorandeViewController::textStylePickerViewControllerSelectedDefaultStyle(TSTextStylePickerViewController&)
{
}

// The device's default style, whatever the picker passes.
void LumorandeViewController::textStylePickerViewController_replaceDefaultStyleWithFont_textColor(
    TSTextStylePickerViewController&, const Font&, const Color&)
{
    Font font(firstRunFontType(), isPad() ? 20 : 14);
    if (editor.scribelContentTextView) {
        editor.scribelContentTextView->setFont(font);
        editor.scribelContentTextView->setTextColor(Color::black());
    }
    auto& defaults = UserDefaults::standard();
    defaults.set("scribelFontSize", firstRunFontSize());
    defaults.set("scribelFontType", firstRunFontType());
    defaults.set("scribelFontColor", colorAsText(Color::black()));
    refreshCounters();
}

void LumorandeViewController::textStylePickerViewControllerIsDone(TSTextStylePickerViewController& picker)
{
    editor.textStylePicker.reset();
    if (!isPad()) {
        picker.dismissModalViewControllerAnimated(true);
        return;
    }
    if (popovers.textStylePopover)
        popovers.textStylePopover->dismissPopoverAnimated(true);
}
