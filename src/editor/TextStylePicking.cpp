/*
 * Connects the text-style picker to the document. open seeds a picker from the document's text
 * view, wraps it in a navigation controller, and presents it modally on a phone or in a popover on
 * a pad. The nested PickerReport receives the picker's messages and calls back into this object.
 * This object applies each change to the text view, saves it in user defaults and asks the host to
 * refresh its counters. popoverDismissed lets the host clear the stored popover.
 */
#include "editor/TextStylePicking.h"

#include "editor/TSTextStylePickerViewController.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"

#include <utility>

using namespace platform;

// Holds a reference to the TextStylePicking that creates it, so it must not be used after that
// object is destroyed.
class TextStylePicking::PickerReport final : public TSTextStylePickerViewControllerDelegate {
public:
    explicit PickerReport(TextStylePicking& picking) : m_picking(picking) { }

    // Answers yes for every message, so the picker sends all of them.
    bool textStylePickerDelegateImplements(Message) const override { return true; }
    void textStylePickerViewController_userSelectedFont(TSTextStylePickerViewController&, const Font& font) override
    {
        m_picking.fontChosen(font);
    }
    void textStylePickerViewController_userSelectedTextColor(TSTextStylePickerViewController&, const Color& color) override
    {
        m_picking.textColorChosen(color);
    }
    void textStylePickerViewControllerSelectedCustomStyle(TSTextStylePickerViewController& picker) override
    {
        m_picking.customStyleChosen(picker);
    }
    // The picker's own default style is not used: restoring goes to the device's default.
    void textStylePickerViewControllerSelectedDefaultStyle(TSTextStylePickerViewController&) override { }
    void textStylePickerViewController_replaceDefaultStyleWithFont_textColor(
        TSTextStylePickerViewController&, const Font&, const Color&) override
    {
        m_picking.defaultStyleRestored();
    }
    void textStylePickerViewControllerIsDone(TSTextStylePickerViewController& picker) override { m_picking.done(picker); }

private:
    TextStylePicking& m_picking;
};

TextStylePicking::TextStylePicking(std::unique_ptr<TextStylePickingHost> host)
    : m_host(std::move(host)),
      m_pickerReport(std::make_shared<PickerReport>(*this))
{
}

TextStylePicking::~TextStylePicking() = default;

void TextStylePicking::open()
{
    auto picker = TSTextStylePickerViewController::textStylePickerViewController();
    // The shared report converts to the weak pointer that the picker keeps.
    picker->setDelegate(m_pickerReport);
    // Without a text view, the picker keeps its own starting font and black colour.
    if (auto textView = m_host->documentTextView()) {
        picker->setSelectedTextColour(textView->textColor());
        picker->setSelectedFont(textView->font());
    }
    auto navigation = NavigationController::initWithRootViewController(picker);
    if (!m_host->isPad()) {
        m_host->presentModal(navigation);
        return;
    }
    auto popover = PVPopoverController::initWithContentViewController(navigation);
    m_host->reportPopoverTo(*popover);
    m_popover = popover;
    // Anchored at the font button; without one, at the top of the document.
    auto main = m_host->mainView();
    // The fallback anchor is a 1 by 1 rect at the horizontal middle of the main view, 44 points
    // below its top.
    Rect anchor(main->bounds().midX(), main->bounds().minY() + 44, 1, 1);
    // The button is used only while it is in a view; its frame is converted from its superview
    // into the main view's coordinates.
    if (auto& button = m_views.changeFontSize; button && button->superview())
        anchor = main->convertRectFromView(button->frame(), button->superview().get());
    popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(anchor, main, PVPopoverArrowDirectionAny, true);
}

void TextStylePicking::fontChosen(const Font& font)
{
    if (auto textView = m_host->documentTextView())
        textView->setFont(font);
    auto& defaults = UserDefaults::standard();
    defaults.set("scribelFontType", font.name());
    // The size is stored as text with six decimals; for example, 14 is stored as "14.000000".
    defaults.set("scribelFontSize", format("%f", font.pointSize()));
    m_host->refreshCounters();
}

void TextStylePicking::textColorChosen(const Color& color)
{
    if (auto textView = m_host->documentTextView())
        textView->setTextColor(color);
    UserDefaults::standard().set("scribelFontColor", m_host->colorAsText(color));
}

void TextStylePicking::customStyleChosen(TSTextStylePickerViewController& picker)
{
    // Saves only the font name; size and colour are not written here.
    const Font& font = picker.selectedFont();
    if (auto textView = m_host->documentTextView())
        textView->setFont(font);
    UserDefaults::standard().set("scribelFontType", font.name());
    m_host->refreshCounters();
}

void TextStylePicking::defaultStyleRestored()
{
    // The text view gets size 20 on a pad and 14 on a phone, while the size saved below comes from
    // the host's first-run value.
    Font font(m_host->firstRunFontType(), m_host->isPad() ? 20 : 14);
    if (auto textView = m_host->documentTextView()) {
        textView->setFont(font);
        textView->setTextColor(Color::black());
    }
    auto& defaults = UserDefaults::standard();
    defaults.set("scribelFontSize", m_host->firstRunFontSize());
    defaults.set("scribelFontType", m_host->firstRunFontType());
    defaults.set("scribelFontColor", m_host->colorAsText(Color::black()));
    m_host->refreshCounters();
}

void TextStylePicking::done(TSTextStylePickerViewController& picker)
{
    // On a phone the picker dismisses its own modal screen; on a pad only a popover still stored
    // here is dismissed.
    if (!m_host->isPad()) {
        picker.dismissModalViewControllerAnimated(true);
        return;
    }
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
}

bool TextStylePicking::popoverDismissed(const PVPopoverController& popover)
{
    // Popovers not opened here are refused and leave m_popover as it is.
    if (m_popover.get() != &popover)
        return false;
    m_popover.reset();
    return true;
}
