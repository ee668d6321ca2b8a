#pragma once

// PageCommands: the command URLs the bundle scripts (reader mode, translation), the feed
// pages, the panes' own address fields and the sharing code send to the main screen, and
// the panes' gates that decide which of them a pane takes (browser/PageCommandGate.h). The
// scripts post theirs to their web view's message handler, the rest arrive as navigations
// the load filter hands over; both roads pass a pane's gate first, so that no page or frame
// can send one. A command is read by browser::parsePageCommand, which checks every field;
// a command whose fields do not fit does nothing. Links that a command loads pass through
// the load filter again, like every other load of a pane. What it needs of the rest of the
// screen comes through the roles of PageCommandsRoles.h. Main thread only.

#include "browser/PageCommandGate.h"
#include "browser/PageCommandsRoles.h"
#include "browser/PaneWebDelegate.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include <array>
#include <string>
#include <string_view>

class PageCommands final : public PaneScriptMessages {
public:
    PageCommands(ScreenPanes& panes, ScreenNotices& notices, const PageCommandsRoles& roles);
    PageCommands(const PageCommands&) = delete;
    PageCommands& operator=(const PageCommands&) = delete;

    // A message the bundle scripts posted to a web view: taken only from a pane's current
    // web view, and as a command only when the pane awaits it.
    void receiveScriptMessage(platform::WebView& webView, const std::string& message) override;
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

    ScreenPanes& m_panes;
    ScreenNotices& m_notices;
    PageCommandsRoles m_roles;
    // Index 0 is pane 1.
    std::array<browser::PageCommandGate, 3> m_gates;
};
