/*
 * Periodically saves the session when its contents change, and also when the window resigns
 * active. start builds the object and sets up a repeating timer and a resign-active observer that
 * both reach saveSoon. saveSoon compares the contents hook's string with the last one saved, and
 * either calls the save hook or retries once later while busy.
 */
#include "mainscreen/SessionCheckpoints.h"

#include "platform/ui/WindowActivity.h"

using namespace platform;

std::shared_ptr<SessionCheckpoints> SessionCheckpoints::start(Hooks hooks)
{
    // Owned by a shared_ptr before any callback exists, so weak_from_this in saveSoon has an
    // owner.
    std::shared_ptr<SessionCheckpoints> checkpoints(new SessionCheckpoints(std::move(hooks)));
    // The timer and observer hold only this weak pointer, so they never keep the object alive, and
    // after it goes their calls do nothing.
    std::weak_ptr<SessionCheckpoints> weak = checkpoints;
    checkpoints->m_interval.start(
        kInterval, RunLoop::Repeats::Yes,
        [weak] {
            if (auto self = weak.lock())
                self->saveSoon();
        },
        RunLoop::main());
    checkpoints->m_windowObserver
        = NotificationCenter::defaultCenter().addObserver(kWindowDidResignActiveNotification, [weak](const Notification&) {
              auto self = weak.lock();
              if (!self)
                  return;
              // keepDocument runs before saveSoon reads the contents.
              if (self->m_hooks.keepDocument)
                  self->m_hooks.keepDocument();
              self->saveSoon();
          });
    return checkpoints;
}

SessionCheckpoints::SessionCheckpoints(Hooks hooks) : m_hooks(std::move(hooks))
{
    // What was saved last is unknown: the first change after the start is saved.
    if (m_hooks.contents)
        m_saved = m_hooks.contents();
}

void SessionCheckpoints::saveSoon()
{
    const std::string now = m_hooks.contents ? m_hooks.contents() : std::string();
    // With no contents hook, the contents read as an empty string, so a change is never seen.
    if (now == m_saved)
        return;
    if (m_hooks.busy && m_hooks.busy()) {
        std::weak_ptr<SessionCheckpoints> weak = weak_from_this();
        // At most one retry waits; busy calls meanwhile add none.
        if (!m_retry.isActive()) {
            m_retry.start(
                kRetryDelay, RunLoop::Repeats::No,
                [weak] {
                    if (auto self = weak.lock())
                        self->saveSoon();
                },
                RunLoop::main());
        }
        return;
    }
    // Recorded before save runs, so the same contents are not saved twice.
    m_saved = now;
    if (m_hooks.save)
        m_hooks.save();
}
