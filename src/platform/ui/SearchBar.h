#pragma once

// SearchBar: a search field with an optional cancel button. Like the text field it brings
// up the keyboard while it is the first responder; typing, the search key and the cancel
// button are reported to the delegate.

#include "platform/foundation/Text.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace platform {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual std::optional<bool> searchBarShouldBeginEditing(SearchBar&) { return std::nullopt; }
    virtual std::optional<bool> searchBarShouldEndEditing(SearchBar&) { return std::nullopt; }
    virtual std::optional<bool> searchBar_shouldChangeTextInRange_replacementText(SearchBar&, TextRange, const std::string&)
    {
        return std::nullopt;
    }
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    virtual void searchBar_textDidChange(SearchBar&, const std::string&) { }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

class SearchBar : public View {
public:
    explicit SearchBar(Rect frame = {});
    static std::shared_ptr<SearchBar> create(Rect frame = {}) { return std::make_shared<SearchBar>(frame); }

    const std::string& text() const { return m_text; }
    // From code: the delegate hears of the change, as on the device.
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder) { m_placeholder = std::move(placeholder); }
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows) { m_showsCancel = shows; }

    bool insertText(const std::string& string);
    bool deleteBackward();
    void pressSearch();
    void pressCancel();

    std::shared_ptr<SearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { m_delegate = std::move(delegate); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool usesKeyboard() const override { return true; }
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    bool replaceRange(TextRange range, const std::string& string);

    std::string m_text;
    std::string m_placeholder;
    bool m_showsCancel { false };
    TextRange m_selection;
    std::weak_ptr<SearchBarDelegate> m_delegate;
};

}
