#pragma once

// PaneEvents: what happens to one web pane, told to the features that work on panes. A
// feature derives from PaneObserver, overrides what it hears and keeps the token that
// `observe` answers; dropping the token ends the observation. Main thread only.

#include "platform/foundation/ObserverList.h"

#include <memory>
#include <string>

// Default bodies do nothing, so an observer overrides only what it acts on.
class PaneObserver {
public:
    virtual ~PaneObserver() = default;

    // A new page was asked for the pane (typed or searched for): what an observer kept of
    // the page before no longer holds. `address` is empty for a blank page.
    virtual void paneLoadAsked(int /*pane*/, const std::string& /*address*/) { }
    // The pane admitted a new top-level page at `address`.
    virtual void paneLoadStarted(int /*pane*/, const std::string& /*address*/) { }
    // The pane's page has loaded; frames of it may still come.
    virtual void paneLoadFinished(int /*pane*/) { }
    // A load in the pane failed with the web view's error code.
    virtual void paneLoadFailed(int /*pane*/, long /*code*/) { }
    virtual void paneTitleChanged(int /*pane*/, const std::string& /*title*/) { }
    // The page's document is ready.
    virtual void panePageReady(int /*pane*/) { }
};

class PaneEvents {
public:
    PaneEvents();

    platform::ObserverToken observe(PaneObserver& observer);

    void loadAsked(int pane, const std::string& address);
    void loadStarted(int pane, const std::string& address);
    void loadFinished(int pane);
    void loadFailed(int pane, long code);
    void titleChanged(int pane, const std::string& title);
    void pageReady(int pane);

private:
    template<typename Call>
    void tell(Call call);

    std::shared_ptr<platform::ObserverList> m_observers;
};
