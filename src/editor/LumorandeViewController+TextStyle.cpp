// What the main screen does with the text style picker's choices: the text view takes the
// font or colour at once and the choice is kept in the user defaults under
// "scribelFontType", "scribelFontSize" and "scribelFontColor".
//
// FIXME: the picker's screens (font families, faces, colours) are not built yet; these
// callbacks are what they will report to.

#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TextView.h"

using namespace platform;

void LumorandeViewController::textStylePickerViewController_userSelectedFont(const Font& font)
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setFont(font);
    auto& defaults = UserDefaults::standard();
    defaults.set("scribelFontType", font.name());
    defaults.set("scribelFontSize", format("%f", font.pointSize()));
    refreshCounters();
}

void LumorandeViewController::textStylePickerViewController_userSelectedTextColor(const Color& color)
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setTextColor(color);
    UserDefaults::standard().set("scribelFontColor", colorAsText(color));
}

void LumorandeViewController::textStylePickerViewControllerSelectedCustomStyle(const Font& font)
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setFont(font);
    UserDefaults::standard().set("scribelFontType", font.name());
    refreshCounters();
}

void LumorandeViewController::textStylePickerViewController_replaceDefaultStyleWithFont_textColor()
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
