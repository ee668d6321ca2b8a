/*
 * A status editor controller: loadView builds Cancel and send buttons over a full-screen text view
 * whose delegate is this form, and each edit recounts the characters left against 140, or 115 with
 * hasAttachment set. viewDidAppear watches the keyboard and focuses the text, and keyboardWillShow
 * shrinks the text view to the keyboard and moves the counter to its bottom-right corner. save
 * alerts on an over-long or empty status; otherwise it hands the form to the sharer and hides the
 * screen. cancel hides the screen and then tells the sharer. viewDidAppear uses the text view
 * without a check, so the view must be loaded first.
 */
#include "sharing/SHRTwitterForm.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "sharing/SHR.h"
#include "sharing/SHRTwitter.h"

using namespace platform;

// The sharer is held weakly: once it is gone, delegate() gives null and save and cancel only hide
// the screen.
std::shared_ptr<SHRTwitterForm> SHRTwitterForm::initWithNibName_bundle(std::weak_ptr<SHRTwitter> delegate)
{
    auto form = std::make_shared<SHRTwitterForm>();
    form->m_delegate = std::move(delegate);
    return form;
}

SHRTwitterForm::~SHRTwitterForm()
{
    stopObservingKeyboard();
}

std::string SHRTwitterForm::rightButtonTitle() const
{
    return shrLocalizedFormat("Send to Twitter");
}

void SHRTwitterForm::loadView()
{
    // The navigation bar's Cancel and "Send to Twitter".
    std::weak_ptr<SHRTwitterForm> weak = sharedAs<SHRTwitterForm>();
    auto cancelButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel);
    // Both actions capture the form weakly, so a tap after the form is gone does nothing.
    cancelButton->setAction(weak, "cancel", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->cancel();
    });
    auto sendButton = BarButtonItem::withTitle(rightButtonTitle(), BarButtonItemStyle::Done);
    sendButton->setAction(weak, "save", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->save();
    });
    navigationItem()->setLeftBarButtonItem(cancelButton);
    navigationItem()->setRightBarButtonItem(sendButton);
    auto view = std::make_shared<View>(Screen::main().applicationFrame());
    view->setBackgroundColor(Color::white());
    m_textView = TextView::create(view->bounds());
    m_textView->setFont(Font::systemFont(15));
    m_textView->setContentInset(EdgeInsets { 5, 5, 0, 0 });
    m_textView->setBackgroundColor(Color::white());
    m_textView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_textView->setDelegate(sharedAs<SHRTwitterForm>());
    view->addSubview(m_textView);
    setView(view);
}

void SHRTwitterForm::viewDidAppear(bool)
{
    // Registered once per appearance: viewDidDisappear drops the token, so the next appearance
    // registers again.
    if (!m_keyboardObserver) {
        std::weak_ptr<SHRTwitterForm> weak = sharedAs<SHRTwitterForm>();
        m_keyboardObserver = KeyboardNotifications::addObserver([weak](const KeyboardNotification& notification) {
            auto self = weak.lock();
            // Only the will-show notification is acted on; nothing restores the height when the
            // keyboard hides.
            if (self && notification.name == kKeyboardWillShowNotification)
                self->keyboardWillShow(notification);
        });
    }
    m_textView->becomeFirstResponder();
    updateCounter();
}

void SHRTwitterForm::viewDidDisappear(bool)
{
    // The sharer around this form tells the sharing core that the screen has gone.
    stopObservingKeyboard();
}

void SHRTwitterForm::stopObservingKeyboard()
{
    if (m_keyboardObserver) {
        KeyboardNotifications::removeObserver(m_keyboardObserver);
        // Zero marks that no observer is registered, so a later call, such as the destructor's
        // after viewDidDisappear, removes nothing twice.
        m_keyboardObserver = 0;
    }
}

void SHRTwitterForm::keyboardWillShow(const KeyboardNotification& notification)
{
    // The conversion below needs the text view to be in a window; until then the keyboard is
    // ignored.
    if (!m_textView || !m_textView->window())
        return;
    // Both frames in window coordinates, so a visible status bar above the view is
    // already allowed for.
    Rect inWindow = m_textView->convertRectToView(m_textView->bounds(), nullptr);
    double keyboardTop = notification.endFrame.origin.y;
    Rect frame = m_textView->frame();
    // Example: a text view top at 64 and a keyboard top at 280, both in the window, give a height
    // of 216; a keyboard above the top gives 0.
    frame.size.height = std::max(0.0, keyboardTop - inWindow.origin.y);
    m_textView->setFrame(frame);
    layoutCounter();
}

int SHRTwitterForm::charactersLeft() const
{
    int length = m_textView ? static_cast<int>(m_textView->length()) : 0;
    // Example: with an attachment and 120 characters, 115 - 120 gives -5.
    return (hasAttachment ? kStatusLimitWithAttachment : kStatusLimit) - length;
}

void SHRTwitterForm::updateCounter()
{
    if (!m_textView)
        return;
    if (!m_counter) {
        m_counter = Label::create();
        m_counter->setBackgroundColor(Color::clear());
        m_counter->setOpaque(false);
        m_counter->setFont(Font::boldSystemFont(14));
        m_counter->setTextAlignment(TextAlignment::Right);
        m_counter->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
        if (auto view = this->view())
            view->addSubview(m_counter);
    }
    int left = charactersLeft();
    m_counter->setText(format("%@%i", hasAttachment ? shrLocalizedFormat("Image + ") : std::string(), left));
    m_counter->setTextColor(left < 0 ? Color::redColor() : Color::black());
    layoutCounter();
}

void SHRTwitterForm::layoutCounter()
{
    if (!m_counter || !m_textView)
        return;
    Rect text = m_textView->frame();
    // The counter is 150 by 15 points, 15 from the text view's right edge and 24 above its bottom;
    // for a frame of 0,0,320,216 it sits at 155,192.
    m_counter->setFrame(Rect(text.origin.x + text.size.width - 150 - 15, text.origin.y + text.size.height - 24, 150, 15));
}

void SHRTwitterForm::save()
{
    std::string text = m_textView ? m_textView->text() : std::string();
    if (charactersLeft() < 0) {
        AlertView::create(shrLocalizedFormat("Message is too long"),
            shrLocalizedFormat("Twitter posts can only be 140 characters in length."), {}, shrLocalizedFormat("Close"))
            ->show();
        return;
    }
    if (text.empty()) {
        AlertView::create(shrLocalizedFormat("Message is empty"), shrLocalizedFormat("You must enter a message in order to post."), {},
            shrLocalizedFormat("Close"))
            ->show();
        return;
    }
    // Holds the form alive to the end of the method, whatever the sharer or the hide lets go of.
    auto keep = sharedAs<SHRTwitterForm>();
    if (auto sharer = delegate())
        sharer->sendForm(*this);
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHRTwitterForm::cancel()
{
    auto keep = sharedAs<SHRTwitterForm>();
    // The sharer is locked before the hide and told of the cancel only after it.
    auto sharer = delegate();
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    if (sharer)
        sharer->sendDidCancel();
}
