#pragma once

// What the page commands ask of the screen around them, by the part each role plays: a
// handful of operations each. One object may play several roles; PageCommandsAllRoles is
// the base of one that plays them all. Operations a screen without the thing asked may skip
// have empty bodies. The operations keep the screen's names.

#include <memory>
#include <string>

struct PaneState;

namespace platform {
class Button;
class WebView;
}

// What the commands do to the panes beyond the panes themselves (ScreenPanes.h), and what
// their pages report that is no command. Panes are numbered 1 to 3.
class PageCommandsPanes {
public:
    virtual ~PageCommandsPanes() = default;
    virtual void setCurrentPane(int number) = 0;
    // Stops the pane's web view without the screen hearing of it.
    virtual void stopQuietly(PaneState& pane) = 0;
    // The page's document is ready.
    virtual void pageDOMLoaded(platform::WebView& webView) = 0;
    // The start page asks for the sites visited most.
    virtual void insertTopSites(int pane) = 0;
};

// The panes' views and the shared tool bar that follows the current pane; a screen without
// a tool bar does nothing and has no buttons.
class PageCommandsBars {
public:
    virtual ~PageCommandsBars() = default;
    virtual void toggleBrowserView(int pane) = 0;
    virtual void showSelectedTab(int /*pane*/) { }
    virtual void contextToolBarAnimation() { }
    virtual std::shared_ptr<platform::Button> readAloudButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> feedButton() { return nullptr; }
};

// The panes' reader and feed modes, and the library a cleaned page is kept in.
class PageCommandsReading {
public:
    virtual ~PageCommandsReading() = default;
    // The pane shows its page in reader mode, or not (browser/ReadingList.h).
    virtual void setReaderActivated(int pane, bool activated) = 0;
    // The pane stops showing a feed page (an item of the feed opens in it).
    virtual void leaveFeedPage(int pane) = 0;
    // Keeps the current page as a read-later item.
    virtual void addCurrentPageToLibrary() = 0;
};

// Page translation.
class PageCommandsTranslation {
public:
    virtual ~PageCommandsTranslation() = default;
    // Marks the pane's page as translated (or not), which withdraws the offer to translate it.
    virtual void setPaneTranslated(int pane, bool translated) = 0;
    // A batch of page text the pane's script sends to be translated.
    virtual void translateBatch(int pane, const std::string& message) = 0;
    virtual void translateAfterClean(int pane) = 0;
    // A page said it is ready to be translated: the panes waiting for that translate.
    virtual void translatePagesThatMustTranslate() = 0;
    // The page's translation has ended: the person is told.
    virtual void translationFinished(int /*pane*/) { }
};

// Reading aloud and the speech language.
class PageCommandsSpeech {
public:
    virtual ~PageCommandsSpeech() = default;
    virtual void readAloud(int pane) = 0;
    virtual void setSpeechLanguage(const std::string& language) = 0;
    virtual void speakRemotely(const std::string& text, const std::string& language) = 0;
    // The avatar says the text after `delay` seconds.
    virtual void speakLocallyAfter(double delay, const std::string& text) = 0;
    virtual void pauseSpeech() = 0;
};

// The avatar that speaks.
class PageCommandsAvatar {
public:
    virtual ~PageCommandsAvatar() = default;
    virtual bool isAvatarShown() const = 0;
    virtual void showAvatar() = 0;
    virtual void hideAvatar() = 0;
};

// What runs beside the pages (the notices: ScreenNotices.h).
class PageCommandsNotices {
public:
    virtual ~PageCommandsNotices() = default;
    virtual void startMemoryMonitor() { }
};

// The micro-blog's share page: a link to shorten for it, and the selected web text it
// shares. A screen without a selection has none.
class PageCommandsSharing {
public:
    virtual ~PageCommandsSharing() = default;
    virtual void shortenLink(int pane, const std::string& message) = 0;
    virtual std::string selectedWebText() const { return {}; }
    virtual void clearSelectedWebText() { }
};

// The sketch the share page posts the link of; a screen without a sketch has none.
class PageCommandsSketch {
public:
    virtual ~PageCommandsSketch() = default;
    virtual bool isSketching() const { return false; }
    virtual std::string takeSketchLink() { return {}; }
    virtual void closeSketch() { }
};

// The document being edited, which the share page shows beside; a screen without one has none.
class PageCommandsDocument {
public:
    virtual ~PageCommandsDocument() = default;
    virtual bool isEditingDocument() const { return false; }
    virtual void endDocumentTyping() { }
};

// The roles together, as the commands are built with them; they outlive the commands.
struct PageCommandsRoles {
    PageCommandsPanes& panes;
    PageCommandsBars& bars;
    PageCommandsReading& reading;
    PageCommandsTranslation& translation;
    PageCommandsSpeech& speech;
    PageCommandsAvatar& avatar;
    PageCommandsNotices& notices;
    PageCommandsSharing& sharing;
    PageCommandsSketch& sketch;
    PageCommandsDocument& document;

    template<typename Player>
    static PageCommandsRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player, player, player, player };
    }
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class PageCommandsAllRoles : public PageCommandsPanes,
                             public PageCommandsBars,
                             public PageCommandsReading,
                             public PageCommandsTranslation,
                             public PageCommandsSpeech,
                             public PageCommandsAvatar,
                             public PageCommandsNotices,
                             public PageCommandsSharing,
                             public PageCommandsSketch,
                             public PageCommandsDocument {
public:
    PageCommandsRoles roles() { return PageCommandsRoles::playedBy(*this); }
};
