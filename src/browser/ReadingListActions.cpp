// The reading list's actions, by the names the interface's controls give them.

#include "browser/ReadingList.h"

#include "platform/ui/ActionRegistry.h"

using namespace platform;

void ReadingList::registerActions(ActionRegistry& registry)
{
    using Method = void (ReadingList::*)();
    static constexpr std::pair<const char*, Method> kActions[] = {
        { "loadRSS", &ReadingList::loadRSS },
        { "downloadReadLater1", &ReadingList::downloadReadLater1 },
        { "downloadReadLater2", &ReadingList::downloadReadLater2 },
        { "downloadReadLater3", &ReadingList::downloadReadLater3 },
        { "readerZoomIn1", &ReadingList::readerZoomIn1 },
        { "readerZoomIn2", &ReadingList::readerZoomIn2 },
        { "readerZoomIn3", &ReadingList::readerZoomIn3 },
        { "readerZoomOut1", &ReadingList::readerZoomOut1 },
        { "readerZoomOut2", &ReadingList::readerZoomOut2 },
        { "readerZoomOut3", &ReadingList::readerZoomOut3 },
    };
    // `this` is safe: the owner checked before each call is this list itself.
    const std::weak_ptr<const void> owner = weak_from_this();
    for (const auto& [name, method] : kActions)
        registry.add(name, owner, [this, method = method] { (this->*method)(); });
    // The browser bar's reader button: pane 3's page in reader mode, not read aloud.
    registry.add("readerButton", owner, [this] { readerWebsite3(false); });
}
