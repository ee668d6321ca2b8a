#pragma once

// TextField: a one-line editable text. Tapping it makes it the first responder (which
// brings up the keyboard); typing goes through the delegate's should-change question;
// the return key is pressed through pressReturn and, when it enables itself
// automatically, is available only while there is text.

#include "platform/foundation/Text.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <optional>
#include <string>

namespace platform {

class TextField;

// Questions answer nothing when the delegate does not ask them; the text field then does
// what it would do without a delegate.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(TextField&) { return std::nullopt; }
    virtual std::optional<bool> textFieldShouldEndEditing(TextField&) { return std::nullopt; }
    virtual std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(TextField&, TextRange, const std::string&)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(TextField&) { return std::nullopt; }
    virtual std::optional<bool> textFieldShouldReturn(TextField&) { return std::nullopt; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual void textFieldDidEndEditing(TextField&) { }
};

enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class AutocorrectionType { Default, No, Yes };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextField : public Control {
public:
    explicit TextField(Rect frame = {});
    static std::shared_ptr<TextField> create(Rect frame = {}) { return std::make_shared<TextField>(frame); }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder)
    {
        m_placeholder = std::move(placeholder);
        setNeedsDisplay();
    }
    const Font& font() const { return m_font; }
    void setFont(Font font)
    {
        m_font = std::move(font);
        setNeedsDisplay();
    }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color)
    {
        m_textColor = color;
        setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment)
    {
        m_alignment = alignment;
        setNeedsDisplay();
    }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure)
    {
        m_secure = secure;
        setNeedsDisplay();
    }
    // What is drawn: the text, or one bullet per character for secure entry.
    std::string displayText() const;

    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool enables) { m_enablesReturnKeyAutomatically = enables; }
    bool isReturnKeyEnabled() const { return !m_enablesReturnKeyAutomatically || !m_text.empty(); }
    AutocorrectionType autocorrectionType() const { return m_autocorrection; }
    void setAutocorrectionType(AutocorrectionType type) { m_autocorrection = type; }
    AutocapitalizationType autocapitalizationType() const { return m_autocapitalization; }
    void setAutocapitalizationType(AutocapitalizationType type) { m_autocapitalization = type; }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode mode) { m_clearButtonMode = mode; }
    bool isClearButtonVisible() const;
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style) { m_borderStyle = style; }

    bool isEditing() const { return isFirstResponder(); }
    TextRange selectedRange() const { return m_selection; }
    void setSelectedRange(TextRange range);

    // Typing, as the keyboard does it; each answers whether the text changed.
    bool insertText(const std::string& string);
    bool deleteBackward();
    bool replaceRange(TextRange range, const std::string& string);
    // The return key: nothing while it is disabled; otherwise the delegate is asked and the
    // editing-did-end-on-exit actions are sent. Answers whether the key could be pressed.
    bool pressReturn();
    // The clear button: asks the delegate, then empties the text.
    bool pressClearButton();

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool usesKeyboard() const override { return true; }

    // The standard edit actions (cut, copy, paste, select, select all, delete); a secure
    // field never gives its text away.
    bool canPerformAction_withSender(const std::string& action, Responder* sender) override;
    bool performAction(const std::string& action, Responder* sender) override;

protected:
    void didTouchUpInside() override;

private:
    std::string m_text;
    std::string m_placeholder;
    Font m_font { Font::systemFont(12) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Left };
    bool m_secure { false };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    bool m_enablesReturnKeyAutomatically { false };
    AutocorrectionType m_autocorrection { AutocorrectionType::Default };
    AutocapitalizationType m_autocapitalization { AutocapitalizationType::Sentences };
    KeyboardType m_keyboardType { KeyboardType::Default };
    TextFieldViewMode m_clearButtonMode { TextFieldViewMode::Never };
    TextBorderStyle m_borderStyle { TextBorderStyle::None };
    TextRange m_selection;
    std::weak_ptr<TextFieldDelegate> m_delegate;
};

}
