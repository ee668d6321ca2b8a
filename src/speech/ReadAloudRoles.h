#pragma once

// What read-aloud asks of the screen around it, by the part each role plays: a handful of
// operations each. The window and what the person is told are the web panes' own role
// (WebPanesRoles.h). One object may play every role; ReadAloudRoles::playedBy hands them
// all from it. Where a screen without the thing asked about may do nothing, a role has
// default bodies.

#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "speech/VoiceTable.h"

#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

class PVPopoverContentViewController;

namespace platform {
class MailComposeViewController;
class TextView;
}

// The pages read aloud: a pane's text, the selection, and pane 3's translation.
class ReadAloudPages {
public:
    virtual ~ReadAloudPages() = default;

    // Asks pane N's page for its text without waiting on it: `then` gets it on a later turn
    // while the pane still shows that page ("" without a page), never when there is no such
    // pane or the pane has moved on.
    virtual void askPaneBodyText(int pane, std::function<void(const std::string&)> then) = 0;
    virtual std::string selectedWebText() const = 0;
    // Whether pane 3 shows a translated page, which is read in the translation's voice.
    virtual bool isPane3Translated() const { return false; }
    virtual void setPane3Translated(bool /*translated*/) { }
};

// The document read aloud and exported, and the mail that carries its sound.
class ReadAloudDocument {
public:
    virtual ~ReadAloudDocument() = default;

    virtual std::shared_ptr<platform::TextView> documentTextView() = 0;
    virtual std::string scribelTitleText() const = 0;
    // The document is saved at once (the export's mail attaches the sound of it).
    virtual void saveDocumentNow() = 0;
    virtual void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;
};

// The buttons that start a reading and the bar the export takes the place of.
class ReadAloudButtons {
public:
    virtual ~ReadAloudButtons() = default;

    // The document's and the page's read-aloud buttons take a touch again.
    virtual void enableReadAloudButtons() { }
    virtual void enableDocumentReadAloudButton() { }
    // The browser buttons give way to the export bar while an export runs.
    virtual void showBrowserToolbar(bool /*shown*/) { }
};

// The avatar's loop and the application's life around it.
class ReadAloudLifeCycle {
public:
    virtual ~ReadAloudLifeCycle() = default;

    // The avatar's loop runs (the viseme timer runs while it does and speech plays).
    virtual bool notDone() const = 0;
    virtual void setNotDone(bool notDone) = 0;
    virtual bool isAppFinishing() const { return false; }
    // A spoken reply of push-to-talk stops with a reading.
    virtual void stopSpokenReply() { }
};

// The voice list and what a chosen voice brings to the rest of the screen.
class ReadAloudVoices {
public:
    virtual ~ReadAloudVoices() = default;

    // A voice of the list was chosen: its translation language and look-up sites become
    // the screen's.
    virtual void takeVoice(const VoiceTable::VoiceRow& voice) = 0;
    // The language pages are translated into, saved with the voice.
    virtual std::string translationLanguage() const = 0;
    // The voice list in the screen's popover over the tap curtain; false when there is
    // no window to show it in (the curtain is lifted again).
    virtual bool presentVoiceList(const std::shared_ptr<PVPopoverContentViewController>& list, platform::Rect anchor) = 0;
    // Dismisses the voice list and lifts the curtain.
    virtual void dismissVoiceList() = 0;
};

// The roles together, as read-aloud is built with them; they outlive it.
struct ReadAloudRoles {
    ScreenDevice& device;
    ScreenNotices& notices;
    ReadAloudPages& pages;
    ReadAloudDocument& document;
    ReadAloudButtons& buttons;
    ReadAloudLifeCycle& lifeCycle;
    ReadAloudVoices& voices;

    template<typename Player>
    static ReadAloudRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player };
    }
};

// Read-aloud's own roles at once, for one object that plays them all (the screen, or a
// test's fake); the window comes with it where that object plays it too.
class ReadAloudAllRoles : public ReadAloudPages,
                          public ReadAloudDocument,
                          public ReadAloudButtons,
                          public ReadAloudLifeCycle,
                          public ReadAloudVoices {
public:
    ReadAloudRoles roles(ScreenDevice& device, ScreenNotices& notices) { return { device, notices, *this, *this, *this, *this, *this }; }
};
