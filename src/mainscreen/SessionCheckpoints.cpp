#include "mainscreen/SessionCheckpoints.h"

#include "platform/ui/WindowActivity.h"

using namespace platform;

std::shared_ptr<SessionCheckpoints> SessionCheckpoints::start(Hooks hooks)
{
    std::shared_ptr<SessionCheckpoints> checkpoints(new SessionCheckpoints(std::move(hooks)));
    std::weak_ptr<SessionCheckpoints> weak = checkpoints;
    checkpoints->m_interval.start(
        kInterval, RunLoop::Repeats::Yes,
        [weak] {
            if (auto self = weak.lock())
                self->tick();
        },
        RunLoop::main());
    checkpoints->m_windowObserver
        = NotificationCenter::defaultCenter().addObserver(kWindowDidResignActiveNotification, [weak](const Notification&) {
              if (auto self = weak.lock())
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
    m_pending = true;
    trySave(true);
}

void SessionCheckpoints::tick()
{
    trySave(m_pending);
}

void SessionCheckpoints::trySave(bool evenUnchanged)
{
    const std::string now = m_hooks.contents ? m_hooks.contents() : std::string();
    if (!evenUnchanged && now == m_saved)
        return;
    if (m_hooks.busy && m_hooks.busy()) {
        m_pending = true;
        std::weak_ptr<SessionCheckpoints> weak = weak_from_this();
        if (!m_retry.isActive()) {
            m_retry.start(
                kRetryDelay, RunLoop::Repeats::No,
                [weak] {
                    if (auto self = weak.lock())
                        self->trySave(true);
                },
                RunLoop::main());
        }
        return;
    }
    m_pending = false;
    m_saved = now;
    if (m_hooks.save)
        m_hooks.save();
}
