#pragma once

// The parts the rest of the main screen plays for sharing, each a small interface: the
// screen a composer or a sheet shows over, what sharing tells the person, the open document,
// the selected web text, the panes, their links, and the panes share pages load into.
// Panes are numbered 1 to 3; a number outside that names no pane and is answered with
// nothing. Where doing nothing is sound (no document, no address bar) a role has default
// bodies.

#include <memory>
#include <optional>
#include <string>

namespace platform {
class MailComposeViewController;
class View;
}

// The screen a mail composer and a share sheet show over.
class SharingScreen {
public:
    virtual ~SharingScreen() = default;

    virtual std::shared_ptr<platform::View> mainView() = 0;
    // The main screen's life: a sheet's report after it has gone is dropped.
    virtual std::weak_ptr<const void> screenLifetime() = 0;
    // Shows the composer over the main screen, which takes its report; and puts it away.
    virtual void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;
    virtual void dismissMailComposer(platform::MailComposeViewController& composer) = 0;
    // Lays the panes out again after a screen over them went.
    virtual void relayOutPanes() { }
};

// The tap curtain under a sheet (what sharing tells the person: ScreenNotices.h).
class SharingNotices {
public:
    virtual ~SharingNotices() = default;

    virtual void showCurtain() { }
    virtual void hideCurtain() { }
};

// The open document, and the sketch editor a micro-blog share page closes.
class SharingDocument {
public:
    virtual ~SharingDocument() = default;

    virtual bool isEditingDocument() const { return false; }
    virtual bool isDocumentMaximized() const { return false; }
    virtual void toggleDocumentMaximized() { }
    virtual std::string documentTitle() const { return {}; }
    virtual std::string documentText() const { return {}; }
    virtual std::string documentSelection() const { return {}; }
    // The keyboard goes from the document's text.
    virtual void endDocumentEditing() { }
    virtual bool isSketching() const { return false; }
    virtual void toggleSketch() { }
};

// The selected web text: what a selection's mail and posts take.
class SharingSelection {
public:
    virtual ~SharingSelection() = default;

    virtual std::string selectedWebText() const = 0;
    virtual void setSelectedWebText(const std::string& text) = 0;
};

// What the panes a share takes its page from do for it beyond the panes themselves
// (ScreenPanes.h).
class SharingPanes {
public:
    virtual ~SharingPanes() = default;

    virtual void setCurrentPane(int pane) = 0;
    virtual bool isPane(int pane) const { return pane >= 1 && pane <= 3; }
    virtual std::string paneTitle(int pane) const = 0;
    virtual bool isReaderShown(int /*pane*/) const { return false; }
};

// The links a share gives.
class SharingLinks {
public:
    virtual ~SharingLinks() = default;

    // The address bar: brought up to date with the current pane, and its text (nothing
    // when the screen has no address bar).
    virtual void updateAddressBar() { }
    virtual std::optional<std::string> addressBarText() const { return std::nullopt; }
    // The pane's link: its current address in reader mode (and feed mode, when asked),
    // else the address of its loaded request.
    virtual std::string paneLink(int pane, bool feedModeToo) const = 0;
    virtual std::string paneLoadedAddress(int pane) const = 0;
    // The reader page's link to its article, else the loaded address.
    virtual std::string paneArticleLink(int pane) = 0;
};

// The panes the social network's and the micro-blog's share pages load into.
class SharingPageLoads {
public:
    virtual ~SharingPageLoads() = default;

    // Shows pane 2 or 3 when it is hidden; pane 1 is always shown.
    virtual void showPaneIfHidden(int /*pane*/) { }
    // Makes the pane ready for a share page: busy, the old load stopped and forgotten,
    // `address` its current address.
    virtual void prepareSharePagePane(int pane, const std::string& address) = 0;
    // Loads the address in the pane's own web view; an empty one loads nothing.
    virtual void loadInPane(int pane, const std::string& address) = 0;
    // Loads the address in a fresh web view (pane 3 keeps its own).
    virtual void loadInFreshView(int pane, const std::string& address) = 0;
    // Hands an in-page command URL to the command handling.
    virtual void processCommandURL(const std::string& url) = 0;
};

// The roles together, as sharing is built with them; they outlive it.
struct SharingRoles {
    SharingScreen& screen;
    SharingNotices& notices;
    SharingDocument& document;
    SharingSelection& selection;
    SharingPanes& panes;
    SharingLinks& links;
    SharingPageLoads& loads;
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class SharingAllRoles : public SharingScreen,
                        public SharingNotices,
                        public SharingDocument,
                        public SharingSelection,
                        public SharingPanes,
                        public SharingLinks,
                        public SharingPageLoads {
public:
    SharingRoles roles() { return { *this, *this, *this, *this, *this, *this, *this }; }
};
