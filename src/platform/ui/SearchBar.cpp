/*
 * Holds the search text and a caret and sends every edit through replaceRange, which asks the
 * delegate first and tells it afterwards. Editing starts and stops through the first-responder
 * calls, and the delegate's should-begin or should-end answer can refuse each one. The search and
 * cancel buttons only pass the press on to the delegate.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/TextEditing.h"

namespace platform {

SearchBar::SearchBar(Rect frame) : View(frame)
{
}

void SearchBar::setText(std::string text)
{
    m_text = std::move(text);
    // The caret moves to the end of the new text with nothing selected; its position is counted in
    // UTF-16 units.
    m_selection = { text::utf16Length(m_text), 0 };
    if (auto d = delegate())
        d->searchBar_textDidChange(*this, m_text);
}

bool SearchBar::replaceRange(TextRange range, const std::string& string)
{
    // Only an explicit false from the delegate vetoes the edit. No answer (nullopt) or true lets
    // it through, and after a veto the text and selection are unchanged.
    range = textediting::clamp(m_text, range);
    if (auto d = delegate()) {
        if (auto answer = d->searchBar_shouldChangeTextInRange_replacementText(*this, range, string); answer && !*answer)
            return false;
    }
    m_text = textediting::replace(m_text, range, string);
    // The caret ends up just after the replacement, so replacing {2,3} with "ab" leaves it at
    // {4,0}.
    m_selection = { range.location + text::utf16Length(string), 0 };
    if (auto d = delegate())
        d->searchBar_textDidChange(*this, m_text);
    return true;
}

bool SearchBar::insertText(const std::string& string)
{
    // Typing replaces the current selection, or inserts at the caret when the selection is empty.
    return replaceRange(m_selection, string);
}

bool SearchBar::deleteBackward()
{
    TextRange range = textediting::deletionRange(m_text, m_selection);
    // An empty deletion range returns false and never reaches replaceRange, so the delegate is not
    // asked.
    return range.length > 0 && replaceRange(range, {});
}

void SearchBar::pressSearch()
{
    if (auto d = delegate())
        d->searchBarSearchButtonClicked(*this);
}

void SearchBar::pressCancel()
{
    if (auto d = delegate())
        d->searchBarCancelButtonClicked(*this);
}

bool SearchBar::becomeFirstResponder()
{
    // If the bar is already editing, this succeeds without calling the delegate, so did-begin is
    // not sent twice.
    if (isFirstResponder())
        return true;
    if (auto d = delegate()) {
        if (auto answer = d->searchBarShouldBeginEditing(*this); answer && !*answer)
            return false;
    }
    // The delegate hears did-begin only after the view has actually become first responder.
    if (!View::becomeFirstResponder())
        return false;
    if (auto d = delegate())
        d->searchBarTextDidBeginEditing(*this);
    return true;
}

bool SearchBar::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (auto d = delegate()) {
        if (auto answer = d->searchBarShouldEndEditing(*this); answer && !*answer)
            return false;
    }
    if (!View::resignFirstResponder())
        return false;
    if (auto d = delegate())
        d->searchBarTextDidEndEditing(*this);
    return true;
}

void SearchBar::touchesEnded(const TouchSet&, const Event&)
{
    // A tap asks to start editing; if that is refused, nothing else happens.
    becomeFirstResponder();
}

}
