#pragma once

// The parts the rest of the screen plays for the load filter, each a small interface: the
// panes, the bars that follow their pages, what holds every load, what the person is told,
// the panes' feed and reader modes (which the reading list keeps and plays itself), and the
// in-page commands, the search and the translation marks. Where doing nothing is sound (no
// bar, no document preview) a role has default bodies.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct PaneState;

namespace platform {
class Button;
class MailComposeViewController;
class WebView;
class WebViewDelegate;
namespace net {
class URLRequest;
}
}

namespace browser {
struct CommandOrigin;
}

// What the filter does to the panes beyond the panes themselves (ScreenPanes.h).
class LoadFilterPanes {
public:
    virtual ~LoadFilterPanes() = default;

    virtual void setCurrentPane(int number) = 0;
    // The delegate the panes' web views report to (PaneWebDelegate.h).
    virtual std::weak_ptr<platform::WebViewDelegate> webDelegate() = 0;
    virtual void stopQuietly(PaneState& pane) = 0;
    virtual void delayedReset(int pane, const platform::net::URLRequest& request) = 0;
    // The address the page's own links resolve against.
    virtual std::optional<std::string> baseurl(platform::WebView& webView) = 0;
    virtual void resizeWebViews() { }
    // The bundle's utility script.
    virtual const std::string& utilitiesScript() const = 0;
};

// The bars that follow the panes' pages; a screen without them shows nothing.
class LoadFilterBars {
public:
    virtual ~LoadFilterBars() = default;

    // The URL bar: its text, and the host of the address that text names if it names one.
    virtual void setURLBarText(const std::string& /*text*/) { }
    virtual std::optional<std::string> URLBarHost() { return std::nullopt; }
    // The browser bar's buttons; null where the interface has none.
    virtual std::shared_ptr<platform::Button> addFavoriteButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> feedButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> readerButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> readAloudButton() { return nullptr; }
    virtual void updateBrowserBackForwardButtons() { }
    virtual void updateBrowsersUINoNetwork() { }
};

// What holds every pane's loads, and the document preview whose load pane 3 shows.
class LoadFilterAttention {
public:
    virtual ~LoadFilterAttention() = default;

    // While a halo menu is up or a mail is being written no pane loads anything.
    virtual bool isHaloMenuVisible() const { return false; }
    virtual bool isEditingMail() const { return false; }
    virtual bool isTypingInLauncher() const { return false; }
    // A document's preview in pane 3: its blank page passes, and its load ends the preview.
    virtual bool isPreviewingDocument() const { return false; }
    virtual void endDocumentPreview() { }
    virtual void hideFrontalWhiteCortain() { }
};

// The mails a page's links write (what the person is told: ScreenNotices.h).
class LoadFilterNotices {
public:
    virtual ~LoadFilterNotices() = default;

    // The composer gets the screen as its delegate and comes up over it.
    virtual void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;
};

// Each pane's feed and reader mode, and its feed read into the pane.
class LoadFilterFeeds {
public:
    virtual ~LoadFilterFeeds() = default;

    // The pane shows its feed's page (feed mode).
    virtual bool isRSSActivated(int pane) const = 0;
    virtual void setRSSActivated(int pane, bool activated) = 0;
    // The address of the feed the pane's page offers, or of the feed it shows.
    virtual std::string RSSfeeds(int pane) const = 0;
    virtual void setRSSfeeds(int pane, const std::string& address) = 0;
    virtual void readRSS(int pane) = 0;
    // The pane shows its page in reader mode, or a read-later copy.
    virtual bool isReaderActivated(int pane) const = 0;
    virtual void setReaderActivated(int pane, bool activated) = 0;
};

// The in-page commands, the search a failed address turns into, and the translation marks.
class LoadFilterCommands {
public:
    virtual ~LoadFilterCommands() = default;

    // Whether the pane takes the command URL from where it comes (PageCommandGate.h).
    virtual bool takesCommand(int pane, std::string_view address, const browser::CommandOrigin& origin) = 0;
    virtual void processURL(const std::string& address) = 0;
    virtual void trySearchGoogle() = 0;
    // Whether the pane's page is taken as translated (browser/PageTranslator.h).
    virtual void setPaneTranslated(int /*pane*/, bool /*translated*/) { }
};

// The roles together, as the filter is built with them; they outlive it.
struct LoadFilterRoles {
    LoadFilterPanes& panes;
    LoadFilterBars& bars;
    LoadFilterAttention& attention;
    LoadFilterNotices& notices;
    LoadFilterFeeds& feeds;
    LoadFilterCommands& commands;
};
