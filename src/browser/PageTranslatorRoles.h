#pragma once

// What page translation asks of the screen around it, by the part each role plays: a
// handful of operations each. The window and what the person is told are the web panes'
// own role (WebPanesRoles.h), which the screen already plays for them. One object may play
// every role; PageTranslatorRoles::playedBy hands them all from it. Where a screen without
// the thing asked about may do nothing, a role has default bodies.

#include "browser/WebPanesRoles.h"

#include <optional>
#include <string>

struct PaneState;

namespace platform {
class View;
}

// What it does to the panes whose pages it translates, beyond the panes themselves
// (ScreenPanes.h). Panes are numbered 1 to 3.
class PageTranslatorPanes {
public:
    virtual ~PageTranslatorPanes() = default;

    virtual void setCurrentPane(int number) = 0;
    virtual void animateLogo(platform::View& /*logo*/) { }
};

// Pane 3, where the translation page of the document opens.
class PageTranslatorPaneThree {
public:
    virtual ~PageTranslatorPaneThree() = default;

    // Pane 3 comes into sight when it is closed; an address loads there.
    virtual void openPaneThree() = 0;
    virtual void loadInPaneThree(const std::string& address) = 0;
    // The panes present themselves as a desktop browser (for the translation page), or not.
    virtual void setDesktopAgent(bool desktop) = 0;
};

// Each pane's gate for what its page reports (PageCommandGate.h).
class PageTranslatorGate {
public:
    virtual ~PageTranslatorGate() = default;

    // The page is to report the end of the translation asked under this number, and
    // whether it still is to (only then does it get translations).
    virtual void awaitTranslationEnd(int pane, int number) = 0;
    virtual bool awaitsTranslationEnd(int pane) const = 0;
    // The pane's page may say it is ready to be translated.
    virtual void awaitReadyToTranslate(int pane) = 0;
};

// Reader mode, feeds and reading a translated page aloud.
class PageTranslatorReading {
public:
    virtual ~PageTranslatorReading() = default;

    virtual void readAloud(int pane) = 0;
    // Whether the pane shows its page in reader mode (browser/ReadingList.h).
    virtual void setReaderActivated(int pane, bool activated) = 0;
    // Whether the pane shows a cleaned page or a feed, whose language is not asked.
    virtual bool showsReaderOrFeed(int /*pane*/) const { return false; }
};

// The document open beside the panes, which pane 3 translates.
class PageTranslatorDocument {
public:
    virtual ~PageTranslatorDocument() = default;

    // The keyboard of a document being edited goes away before a pane is translated.
    virtual void endDocumentTyping() { }
    // The open document's text.
    virtual std::string documentText() const = 0;
};

// The halo's translate keys, which name the languages pages go into.
class PageTranslatorKeys {
public:
    virtual ~PageTranslatorKeys() = default;

    // The language of a translate key that the service cannot reach; nothing for any
    // other key. Told when the languages the service reaches became known.
    virtual std::optional<std::string> unreachableTranslationLanguage(const std::string& /*key*/) const { return std::nullopt; }
    virtual void translationTargetsLearnt() { }
};

// The roles together, as the translator is built with them; they outlive it.
struct PageTranslatorRoles {
    WebPanesWindow& window;
    PageTranslatorPanes& panes;
    PageTranslatorPaneThree& paneThree;
    PageTranslatorGate& gate;
    PageTranslatorReading& reading;
    PageTranslatorDocument& document;
    PageTranslatorKeys& keys;

    template<typename Player>
    static PageTranslatorRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player };
    }
};

// The translator's own roles at once, for one object that plays them all (the screen, or a
// test's fake); the window comes with it where that object plays it too.
class PageTranslatorAllRoles : public PageTranslatorPanes,
                               public PageTranslatorPaneThree,
                               public PageTranslatorGate,
                               public PageTranslatorReading,
                               public PageTranslatorDocument,
                               public PageTranslatorKeys {
public:
    PageTranslatorRoles roles(WebPanesWindow& window) { return { window, *this, *this, *this, *this, *this, *this }; }
};
