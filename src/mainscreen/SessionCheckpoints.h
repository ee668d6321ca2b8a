#pragma once

// SessionCheckpoints: keeps the saved session current while the program runs, so that a
// kill, a log-out or a crash loses little. When the window stops being the active one the
// open document is kept at once, and the session is written then and every few minutes, but
// only when what it would hold has changed: writing it makes a new record, folder and
// picture and rebuilds the bookmarks row. A save waits while the screen is busy (a page
// loading, text being typed): taking the record would stop the loads.

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <string>

class SessionCheckpoints : public std::enable_shared_from_this<SessionCheckpoints> {
public:
    struct Hooks {
        // Writes the session.
        std::function<void()> save;
        // What the session would hold now, as text: a change of it asks for a save.
        std::function<std::string()> contents;
        // Whether a save must wait.
        std::function<bool()> busy;
        // Keeps the open document, each time the window is put aside.
        std::function<void()> keepDocument;
    };

    static constexpr double kInterval = 180;
    // A save asked for while busy is tried again this much later.
    static constexpr double kRetryDelay = 5;

    static std::shared_ptr<SessionCheckpoints> start(Hooks hooks);

    // Saves now, or as soon as the screen is no longer busy, when the session changed.
    void saveSoon();

private:
    explicit SessionCheckpoints(Hooks hooks);

    Hooks m_hooks;
    std::string m_saved;
    platform::Timer m_interval;
    platform::Timer m_retry;
    platform::ObserverToken m_windowObserver;
};
