#pragma once

// The parts the rest of the screen plays for the web panes, each a small interface: the
// window and what the person is told, the panes' place on the screen, the bars that follow
// the current page, the launcher beside the panes, each pane's feed, reader and translation
// marks, and what hears of the panes' loads. Where doing nothing is sound (no drag handle,
// no launcher field, no reader) a role has default bodies.

#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"

#include <memory>
#include <string>

namespace platform {
class TextField;
class View;
class WebViewDelegate;
}

// The window the panes are in: how the device stands and what the person is told (the
// screen's shared ScreenDevice and ScreenNotices), and its curtain.
class WebPanesWindow : public ScreenDevice, public ScreenNotices {
public:
    // The tap-blocking curtain goes once a pane is stopped or cleared.
    virtual void hideCortain() { }
};

// The panes' place on the screen: the views around them and the delegate of their web views.
class WebPanesPlace {
public:
    virtual ~WebPanesPlace() = default;

    // The delegate the panes' web views report to (PaneWebDelegate.h).
    virtual std::weak_ptr<platform::WebViewDelegate> webViewDelegate() = 0;
    // The panes' area, the backgrounds behind panes 1 and 2 and pane 2's drag handle; null
    // where the interface has none.
    virtual std::shared_ptr<platform::View> panesArea() { return nullptr; }
    virtual std::shared_ptr<platform::View> paneBackground(int /*pane*/) { return nullptr; }
    virtual std::shared_ptr<platform::View> secondPaneDragHandle() { return nullptr; }
    // The panes keep their own size rather than spanning a wider screen.
    virtual bool isFixedPaneMode() const { return false; }
    // Opens or closes the pane.
    virtual void toggleBrowserView(int pane) = 0;
};

// The URL bar, which follows the current pane's page; a screen without it shows nothing.
class WebPanesBars {
public:
    virtual ~WebPanesBars() = default;

    // The URL bar's field; null where the interface has none.
    virtual std::shared_ptr<platform::TextField> URLBarField() { return nullptr; }
    virtual void updateURLTextField() { }
    virtual void showNewURLBar() = 0;
};

// The launcher beside the panes, and the library it adds pages to.
class WebPanesLauncher {
public:
    virtual ~WebPanesLauncher() = default;

    virtual bool isTypingInLauncherField() const { return false; }
    virtual void setTypingInLauncherField(bool /*typing*/) { }
    virtual void toggleLauncher() = 0;
    // Adds the current page to the library.
    virtual void addNewIcon() = 0;
    // The New Tab page in the pane.
    virtual void insertHTMLTopVisits(int pane) = 0;
};

// Each pane's feed and reader mode (browser/ReadingList.h) and whether its page is taken as
// translated (browser/PageTranslator.h).
class WebPanesPageModes {
public:
    virtual ~WebPanesPageModes() = default;

    virtual bool isRSSActivated(int pane) const = 0;
    virtual void setRSSActivated(int pane, bool activated) = 0;
    virtual bool isReaderActivated(int pane) const = 0;
    virtual void setReaderActivated(int pane, bool activated) = 0;
    virtual bool isPaneTranslated(int /*pane*/) const { return false; }
    virtual void setPaneTranslated(int /*pane*/, bool /*translated*/) { }
};

// What hears of the panes' loads and their histories.
class WebPanesLoads {
public:
    virtual ~WebPanesLoads() = default;

    // The next load finishing is the blank page a pane is cleared to.
    virtual void expectBlankPage() = 0;
    // A page was added to a pane's history.
    virtual void historyChanged() = 0;
    // Looks at the pane's page for a feed and for an article.
    virtual void detectRSSReader(int /*pane*/) { }
    virtual void detectArticle(int /*pane*/) { }
};

// The roles together, as the panes are built with them; they outlive the panes.
struct WebPanesRoles {
    WebPanesWindow& window;
    WebPanesPlace& place;
    WebPanesBars& bars;
    WebPanesLauncher& launcher;
    WebPanesPageModes& pageModes;
    WebPanesLoads& loads;
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class WebPanesAllRoles : public WebPanesWindow,
                         public WebPanesPlace,
                         public WebPanesBars,
                         public WebPanesLauncher,
                         public WebPanesPageModes,
                         public WebPanesLoads {
public:
    WebPanesRoles roles() { return { *this, *this, *this, *this, *this, *this }; }
};
