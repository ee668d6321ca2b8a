/*
 * Passes each pane event to every registered observer through a shared ObserverList. Each observer
 * sits in an entry that holds a reference to it, and the token that add answers is what observe
 * hands back.
 */
#include "browser/PaneEvents.h"

namespace {

struct PaneObserverEntry final : platform::ObserverList::Entry {
    // The entry refers to the observer without owning it.
    explicit PaneObserverEntry(PaneObserver& observer) : observer(observer) { }
    PaneObserver& observer;
};

}

PaneEvents::PaneEvents() : m_observers(std::make_shared<platform::ObserverList>())
{
}

platform::ObserverToken PaneEvents::observe(PaneObserver& observer)
{
    return m_observers->add(std::make_shared<PaneObserverEntry>(observer));
}

template<typename Call>
void PaneEvents::tell(Call call)
{
    // The filter accepts every entry, so each event reaches all observers. The lambdas in the
    // callers capture their arguments by reference, and those references are used only during this
    // call.
    m_observers->deliver<PaneObserverEntry>(
        [](const PaneObserverEntry&) { return true; }, [&call](PaneObserverEntry& entry) { call(entry.observer); });
}

void PaneEvents::loadAsked(int pane, const std::string& address)
{
    tell([&](PaneObserver& observer) { observer.paneLoadAsked(pane, address); });
}

void PaneEvents::loadStarted(int pane, const std::string& address)
{
    tell([&](PaneObserver& observer) { observer.paneLoadStarted(pane, address); });
}

void PaneEvents::loadFinished(int pane)
{
    tell([&](PaneObserver& observer) { observer.paneLoadFinished(pane); });
}

void PaneEvents::loadFailed(int pane, long code)
{
    tell([&](PaneObserver& observer) { observer.paneLoadFailed(pane, code); });
}

void PaneEvents::titleChanged(int pane, const std::string& title)
{
    tell([&](PaneObserver& observer) { observer.paneTitleChanged(pane, title); });
}

void PaneEvents::pageReady(int pane)
{
    tell([&](PaneObserver& observer) { observer.panePageReady(pane); });
}
