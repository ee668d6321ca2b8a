#pragma once

// SHRTwitterForm: the micro-blog's status editor: a plain text view filling the screen and
// a live counter of the characters left (140, or 115 when an image goes with the status,
// whose link takes the rest). Its navigation bar carries Cancel and "Send to Twitter";
// a status that is too long or empty is refused with an alert and stays in the editor.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform {
class Label;
}
class SHRTwitter;

class SHRTwitterForm : public platform::ViewController, public platform::TextViewDelegate {
public:
    static constexpr int kStatusLimit = 140;
    static constexpr int kStatusLimitWithAttachment = 115;

    static std::shared_ptr<SHRTwitterForm> initWithNibName_bundle(std::weak_ptr<SHRTwitter> delegate);
    ~SHRTwitterForm() override;

    std::shared_ptr<SHRTwitter> delegate() const { return m_delegate.lock(); }
    const std::shared_ptr<platform::TextView>& textView() const { return m_textView; }
    const std::shared_ptr<platform::Label>& counter() const { return m_counter; }
    bool hasAttachment { false };
    // The right-hand button of the navigation bar.
    std::string rightButtonTitle() const;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void keyboardWillShow(const platform::KeyboardNotification& notification);

    void updateCounter();
    void layoutCounter();
    // The characters left (may be negative).
    int charactersLeft() const;
    void save();
    void cancel();

    void textViewDidBeginEditing(platform::TextView&) override { updateCounter(); }
    void textViewDidChange(platform::TextView&) override { updateCounter(); }
    void textViewDidEndEditing(platform::TextView&) override { updateCounter(); }

private:
    void stopObservingKeyboard();

    std::weak_ptr<SHRTwitter> m_delegate;
    std::shared_ptr<platform::TextView> m_textView;
    std::shared_ptr<platform::Label> m_counter;
    platform::KeyboardNotifications::Token m_keyboardObserver { 0 };
};
