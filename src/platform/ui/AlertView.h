#pragma once

// AlertView: a modal message with buttons. The cancel button, when there is one, has
// index 0 and the other buttons follow in order. A tap on a button tells the delegate
// which one, then the alert goes away. The alerts on screen can be listed (tests tap
// their buttons through tapButton).

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertView_clickedButtonAtIndex(AlertView&, int) { }
    virtual void alertView_willDismissWithButtonIndex(AlertView&, int) { }
    virtual void alertView_didDismissWithButtonIndex(AlertView&, int) { }
    virtual void alertViewCancel(AlertView&) { }
};

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    int addButtonWithTitle(std::string title);
    std::size_t numberOfButtons() const { return m_buttons.size(); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }

    // While shown, the alert is kept alive by the list of visible alerts.
    void show();
    bool isVisible() const { return m_visible; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A tap on a button: the delegate hears the click, then the dismissal.
    void tapButton(int index);

    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

private:
    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttons;
    int m_cancelIndex { -1 };
    long m_tag { 0 };
    bool m_visible { false };
};

}
