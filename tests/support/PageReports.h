#pragma once

// PageReports: whether each pane's page has reported its document ready since a test last
// forgot it, heard through the panes' events. A step that loads a page forgets the last
// report first, then waits for the next one.

#include "browser/PaneEvents.h"
#include "browser/PaneState.h"

#include <array>
#include <vector>

namespace testsupport {

class PageReports final : public PaneObserver {
public:
    explicit PageReports(std::array<PaneState, 3>& panes)
    {
        for (auto& pane : panes) {
            m_panes[static_cast<std::size_t>(pane.number() - 1)] = &pane;
            m_tokens.push_back(pane.events().observe(*this));
        }
    }

    // A report came since forget() and the pane has not been readied for another page.
    bool came(int pane) const { return m_came[index(pane)] && m_panes[index(pane)]->DOMloaded(); }
    void forget(int pane) { m_came[index(pane)] = false; }
    // As if the page had reported, so that a test can see the next load clear it.
    void mark(int pane) { m_panes[index(pane)]->markDOMLoaded(); }

    void panePageReady(int pane) override { m_came[index(pane)] = true; }

private:
    static std::size_t index(int pane) { return static_cast<std::size_t>(pane - 1); }

    std::array<PaneState*, 3> m_panes {};
    std::array<bool, 3> m_came {};
    std::vector<platform::ObserverToken> m_tokens;
};

}
