/*
 * Keeps a process-wide registry of callbacks keyed by tokens that count up from 1 and are never
 * reused; changed() calls them in token order.
 */
#include "platform/ui/ShownPanels.h"

#include <map>
#include <vector>

namespace platform {

namespace {

struct PanelObservers {
    std::map<ShownPanels::Token, std::function<void()>> observers;
    ShownPanels::Token next { 1 };
};

PanelObservers& panelObservers()
{
    static PanelObservers instance;
    return instance;
}

}

ShownPanels::Token ShownPanels::addObserver(std::function<void()> observer)
{
    const Token token = panelObservers().next++;
    panelObservers().observers.emplace(token, std::move(observer));
    return token;
}

void ShownPanels::removeObserver(Token token)
{
    panelObservers().observers.erase(token);
}

void ShownPanels::changed()
{
    // An observer may remove itself while it is told.
    std::vector<std::function<void()>> observers;
    // The calls run over a copy, so an observer removed during a round is still called that round,
    // and one added is first called on the next.
    for (const auto& [token, observer] : panelObservers().observers)
        observers.push_back(observer);
    for (const auto& observer : observers)
        observer();
}

}
