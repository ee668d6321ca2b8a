#pragma once

// PageCommands: the command URLs the bundle scripts (reader mode, translation), the feed
// pages, the panes' own address fields and the sharing code send to the main screen, and
// the panes' gates that decide which of them a pane takes (browser/PageCommandGate.h). The
// scripts post theirs to their web view's message handler, the rest arrive as navigations
// the load filter hands over; both roads pass a pane's gate first, so that no page or frame
// can send one. A command is read by browser::parsePageCommand, which checks every field;
// a command whose fields do not fit does nothing. Links that a command loads pass through
// the load filter again, like every other load of a pane. What it needs of the rest of the
// screen comes through PageCommandsHost. Main thread only.

#include "browser/PageCommandGate.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

struct PaneState;

namespace platform {
class Button;
class WebView;
}

class PageCommandsHost {
public:
    virtual ~PageCommandsHost() = default;

    // Panes are numbered 1 to 3; null for another number.
    virtual PaneState* pane(int number) = 0;
    // The pane whose current web view this is; 0 for any other (a retired one).
    virtual int paneNumberOf(const platform::WebView& webView) const = 0;
    virtual int currentPane() const = 0;
    virtual void setCurrentPane(int number) = 0;
    // Stops the pane's web view without the screen hearing of it.
    virtual void stopQuietly(PaneState& pane) = 0;
    // The shared tool bar follows the current pane; a screen without one does nothing.
    virtual void contextToolBarAnimation() { }
    virtual void toggleBrowserView(int pane) = 0;
    virtual void showSelectedTab(int /*pane*/) { }
    // The shared tool bar's read-aloud and feed buttons; null where the interface has none.
    virtual std::shared_ptr<platform::Button> readAloudButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> feedButton() { return nullptr; }
    // The pane shows its page in reader mode, or not (browser/ReadingList.h).
    virtual void setReaderActivated(int pane, bool activated) = 0;
    // The pane stops showing a feed page (an item of the feed opens in it).
    virtual void leaveFeedPage(int pane) = 0;
    // Marks the pane's page as translated (or not), which withdraws the offer to translate it.
    virtual void setPaneTranslated(int pane, bool translated) = 0;

    // Script messages that are no commands: a batch of page text to translate, the page's
    // document being ready, a link to shorten for a share.
    virtual void translateBatch(int pane, const std::string& message) = 0;
    virtual void pageDOMLoaded(platform::WebView& webView) = 0;
    virtual void shortenLink(int pane, const std::string& message) = 0;

    // What the commands do elsewhere on the screen.
    virtual void insertTopSites(int pane) = 0;
    virtual void translateAfterClean(int pane) = 0;
    // A page said it is ready to be translated: the panes waiting for that translate.
    virtual void translatePagesThatMustTranslate() = 0;
    // The page's translation has ended: the person is told.
    virtual void translationFinished(int /*pane*/) { }
    // A brief notice; a screen without notices shows nothing.
    virtual void notify(const std::string& /*title*/, const std::string& /*text*/, double /*seconds*/) { }
    // Keeps the current page as a read-later item.
    virtual void addCurrentPageToLibrary() = 0;
    virtual void readAloud(int pane) = 0;
    virtual void startMemoryMonitor() { }
    virtual void setSpeechLanguage(const std::string& language) = 0;
    virtual void speakRemotely(const std::string& text, const std::string& language) = 0;
    // The avatar says the text after `delay` seconds.
    virtual void speakLocallyAfter(double delay, const std::string& text) = 0;
    virtual bool isAvatarShown() const = 0;
    virtual void showAvatar() = 0;
    virtual void hideAvatar() = 0;
    virtual void pauseSpeech() = 0;

    // For the micro-blog's share page: the sketch (its link, closing it), the selected web
    // text, the document being edited.
    // A screen without a sketch, a selection or a document has none of them.
    virtual bool isSketching() const { return false; }
    virtual std::string takeSketchLink() { return {}; }
    virtual void closeSketch() { }
    virtual std::string selectedWebText() const { return {}; }
    virtual void clearSelectedWebText() { }
    virtual bool isEditingDocument() const { return false; }
    virtual void endDocumentTyping() { }
};

class PageCommands final {
public:
    explicit PageCommands(PageCommandsHost& host);
    PageCommands(const PageCommands&) = delete;
    PageCommands& operator=(const PageCommands&) = delete;

    // A message the bundle scripts posted to a web view: taken only from a pane's current
    // web view, and as a command only when the pane awaits it.
    void receiveScriptMessage(platform::WebView& webView, const std::string& message);
    // Carries out the command; the answer is whether the load that carried it goes on.
    bool processURL(const std::string& urlText);
    // "shortenFinished": the micro-blog's share page in the pane beside the current one.
    void shareShortLink(const std::string& urlText, const std::string& text, const std::string& link);
    // "RSSitemDetail": a feed item opens in the pane beside its feed.
    void openFeedItem(const std::string& itemURL, int feedPane);

    // The panes' gates (PageCommandGate.h). A pane out of 1..3 awaits and takes nothing.
    void awaitCompletion(int pane, browser::PageCommandKind kind, int number = 0);
    void expectOwnCommandLoad(int pane, const std::string& urlText);
    bool takesCommand(int pane, std::string_view urlText, const browser::CommandOrigin& origin);
    // Uses up an awaited completion of this kind and number, if the pane waits for it.
    bool takeCompletion(int pane, browser::PageCommandKind kind, int number = 0);
    // Whether the pane awaits a completion of this kind (any number), or any at all.
    bool awaits(int pane, browser::PageCommandKind kind) const;
    bool awaitsAnything(int pane) const;

private:
    browser::PageCommandGate* gate(int pane);
    const browser::PageCommandGate* gate(int pane) const;
    // A pane about to show a page that a command chose: the old load stopped quietly, the
    // bookkeeping of a fresh load.
    void prepareForLoad(PaneState& pane, const std::string& address);

    PageCommandsHost& m_host;
    // Index 0 is pane 1.
    std::array<browser::PageCommandGate, 3> m_gates;
};
