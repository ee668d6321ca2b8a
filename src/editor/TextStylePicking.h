#pragma once

// The document's text style: the font button opens the text style picker (in a popover
// by the button on the tablet, on a screen of its own on the phone), and each font or
// colour chosen goes to the document's text at once and is kept in the user defaults
// under "scribelFontType", "scribelFontSize" and "scribelFontColor". Main thread only.

#include <memory>
#include <string>

class PVPopoverController;
class TSTextStylePickerViewController;

namespace platform {
class Button;
class Color;
class Font;
class TextView;
class View;
class ViewController;
}

// What the text style picking needs from the rest of the main screen.
class TextStylePickingHost {
public:
    virtual ~TextStylePickingHost() = default;
    virtual std::shared_ptr<platform::View> mainView() = 0;
    virtual bool isPad() const = 0;
    // The document's text view; nothing when the screen has none.
    virtual std::shared_ptr<platform::TextView> documentTextView() = 0;
    // The counters follow a new font's line height.
    virtual void refreshCounters() = 0;
    virtual void presentModal(const std::shared_ptr<platform::ViewController>& screen) = 0;
    // The popover reports to the main screen when it is touched away.
    virtual void reportPopoverTo(PVPopoverController& popover) = 0;
    // The device's default style, as the first run wrote it.
    virtual std::string firstRunFontType() const = 0;
    virtual std::string firstRunFontSize() const = 0;
    virtual std::string colorAsText(const platform::Color& color) const = 0;
};

class TextStylePicking {
public:
    // The document toolbar's font button, which the interface may leave out.
    struct Views {
        std::shared_ptr<platform::Button> changeFontSize;
    };

    explicit TextStylePicking(std::unique_ptr<TextStylePickingHost> host);
    ~TextStylePicking();
    TextStylePicking(const TextStylePicking&) = delete;
    TextStylePicking& operator=(const TextStylePicking&) = delete;

    Views& outletsForBinding() { return m_views; }
    // The popover the picker is shown in on the tablet, until it is touched away.
    const std::shared_ptr<PVPopoverController>& popover() const { return m_popover; }

    // The font button: the picker, showing the document's font and colour.
    void open();
    void fontChosen(const platform::Font& font);
    void textColorChosen(const platform::Color& color);
    void customStyleChosen(TSTextStylePickerViewController& picker);
    // The device's default style, whatever the picker passes.
    void defaultStyleRestored();
    void done(TSTextStylePickerViewController& picker);
    // Forgets the popover when it is this one, and says whether it was.
    bool popoverDismissed(const PVPopoverController& popover);

private:
    class PickerReport;

    std::unique_ptr<TextStylePickingHost> m_host;
    Views m_views;
    std::shared_ptr<PVPopoverController> m_popover;
    // The pickers' delegate, which hands their choices to this; a picker holds it weakly,
    // so it goes with the feature.
    std::shared_ptr<PickerReport> m_pickerReport;
};
