/*
 * A one-line editable text control built on Control. Every change goes through replaceRange: it
 * clamps the range, asks the delegate, replaces the text, puts the caret after the insertion and
 * sends the editing-changed actions. Typing, deleting, the clear button and the cut and paste
 * actions all go through it or do the same steps. Focus changes follow a fixed order: ask the
 * delegate, change the responder, tell the delegate, send the control actions. A delegate answer
 * of nullopt acts like yes; only an explicit false refuses. Edit actions come from TextEditing,
 * with secure entry hiding the text from copy and cut.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/TextEditing.h"

#include <algorithm>

namespace platform {

TextField::TextField(Rect frame) : Control(frame)
{
    setOpaque(false);
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    // Setting text programmatically puts the caret at its end, asks no delegate and sends no
    // actions.
    m_selection = { text::utf16Length(m_text), 0 };
    setNeedsDisplay();
}

std::string TextField::displayText() const
{
    if (!m_secure)
        return m_text;
    std::string bullets;
    // One bullet per UTF-16 unit of the text.
    for (std::size_t i = 0, n = text::utf16Length(m_text); i < n; ++i)
        bullets += "\u2022";
    return bullets;
}

bool TextField::isClearButtonVisible() const
{
    // An empty field shows no clear button in any mode.
    if (m_text.empty())
        return false;
    switch (m_clearButtonMode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return isEditing();
    case TextFieldViewMode::UnlessEditing:
        return !isEditing();
    case TextFieldViewMode::Always:
        return true;
    }
    // Reached only for a value outside the listed modes.
    return false;
}

void TextField::setSelectedRange(TextRange range)
{
    // Only clamps; no delegate question, redraw or action follows.
    m_selection = textediting::clamp(m_text, range);
}

bool TextField::insertText(const std::string& string)
{
    return replaceRange(m_selection, string);
}

bool TextField::deleteBackward()
{
    TextRange range = textediting::deletionRange(m_text, m_selection);
    // Nothing before the caret means nothing changed, and the delegate is not asked.
    if (range.length == 0)
        return false;
    return replaceRange(range, {});
}

bool TextField::replaceRange(TextRange range, const std::string& string)
{
    // Clamped first, so the delegate sees the range that will really be replaced.
    range = textediting::clamp(m_text, range);
    if (auto d = delegate()) {
        if (auto answer = d->textField_shouldChangeCharactersInRange_replacementString(*this, range, string); answer && !*answer)
            return false;
    }
    m_text = textediting::replace(m_text, range, string);
    // Example: replacing {2,3} with "xy" leaves the caret at {4,0}.
    m_selection = { range.location + text::utf16Length(string), 0 };
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

bool TextField::pressReturn()
{
    if (!isReturnKeyEnabled())
        return false;
    // The delegate's answer is ignored; the on-exit actions are sent whatever it says.
    if (auto d = delegate())
        (void)d->textFieldShouldReturn(*this);
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    return true;
}

bool TextField::pressClearButton()
{
    if (auto d = delegate()) {
        if (auto answer = d->textFieldShouldClear(*this); answer && !*answer)
            return false;
    }
    m_text.clear();
    // The selection is reset along with the text, so no range outlives the cleared text.
    m_selection = {};
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

bool TextField::becomeFirstResponder()
{
    // Already editing counts as success without asking the delegate again.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate()) {
        if (auto answer = d->textFieldShouldBeginEditing(*this); answer && !*answer)
            return false;
    }
    // The delegate is told and the actions sent only after the base class accepted focus.
    if (!Control::becomeFirstResponder())
        return false;
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder()
{
    // A field that is not editing has nothing to end and reports success.
    if (!isFirstResponder())
        return true;
    if (auto d = delegate()) {
        if (auto answer = d->textFieldShouldEndEditing(*this); answer && !*answer)
            return false;
    }
    if (!Control::resignFirstResponder())
        return false;
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

bool TextField::canPerformAction_withSender(const std::string& action, Responder* sender)
{
    // Editability follows isEnabled, and a secure field reports that it does not reveal its text,
    // so copy and cut are refused.
    if (textediting::canPerformEditAction(action, m_text, m_selection, isEnabled(), !m_secure))
        return true;
    return Control::canPerformAction_withSender(action, sender);
}

bool TextField::performAction(const std::string& action, Responder* sender)
{
    if (!textediting::canPerformEditAction(action, m_text, m_selection, isEnabled(), !m_secure))
        return Control::performAction(action, sender);
    if (action == "copy:" || action == "cut:")
        textediting::setPasteboardText(text::substring(m_text, m_selection));
    if (action == "cut:" || action == "delete:")
        replaceRange(m_selection, {});
    if (action == "paste:") {
        // One line: line breaks in the pasted text become spaces.
        std::string pasted = textediting::pasteboardText().value_or(std::string());
        std::replace(pasted.begin(), pasted.end(), '\n', ' ');
        std::replace(pasted.begin(), pasted.end(), '\r', ' ');
        replaceRange(m_selection, pasted);
    }
    if (action == "select:")
        setSelectedRange(textediting::wordRange(m_text, m_selection.location));
    if (action == "selectAll:")
        setSelectedRange({ 0, text::utf16Length(m_text) });
    setNeedsDisplay();
    return true;
}

void TextField::didTouchUpInside()
{
    // Becoming first responder may be refused by canBecomeFirstResponder or by the delegate, and
    // the tap then changes nothing.
    becomeFirstResponder();
}

}
