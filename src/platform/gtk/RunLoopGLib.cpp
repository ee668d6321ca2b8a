/*
 * Drives the main RunLoop from a GSource attached to GLib's default context. prepare brings the
 * polled descriptors in line with the loop's wake descriptor and the current mode's sources, and
 * turns the next timer into GLib's timeout. check answers whether a descriptor fired or a timer
 * came due, and dispatch runs one turn. A file-wide suspension count shared by every Suspension
 * makes prepare and check answer false and drops all descriptors, so GLib iterates without
 * re-entering the run loop. run() pushes its GMainLoop onto a stack so that a stop request quits
 * the innermost one.
 */
#include "platform/gtk/RunLoopGLib.h"

#include "platform/foundation/Clock.h"
#include "platform/gtk/GObjectSupport.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace platform::gtk {

namespace {

// Set by the latest constructor; a destructor clears it only while it still points at that driver.
RunLoopGLib* currentDriver = nullptr;
// Touched on the main thread only: GLib's default context and the main run loop live there.
int suspensionCount = 0;
// Only ever increases, so it counts every Suspension made, not the ones alive.
std::uint64_t suspensionsBegunSoFar = 0;

// GLib allocates this whole struct (see the constructor), and base comes first so that the
// GSource* handed to the callbacks can be cast back to it.
struct LoopSource {
    GSource base;
    RunLoopGLib::Impl* impl;
};

// Readable also listens for hang-up and error, so a closed or failing descriptor still wakes the
// loop and the run loop gets to see it.
gushort conditionFor(unsigned events)
{
    gushort condition = 0;
    if (events & RunLoop::Readable)
        condition |= G_IO_IN | G_IO_HUP | G_IO_ERR;
    if (events & RunLoop::Writable)
        condition |= G_IO_OUT | G_IO_ERR;
    return condition;
}

}

struct RunLoopGLib::Impl {
    struct Polled {
        int fd;
        unsigned events;
        gpointer tag;
    };

    std::shared_ptr<RunLoop> loop;
    GSource* source { nullptr };
    // Each tag is what g_source_remove_unix_fd needs later; the entries keep the order of the
    // wanted list so that the two can be compared entry by entry.
    std::vector<Polled> polled;
    std::map<ObserverId, std::function<void()>> observers;
    ObserverId nextObserver { 1 };
    // One GMainLoop per nested run(); turn() quits only the last one.
    std::vector<GMainLoop*> running;

    std::string mode() const
    {
        auto current = loop->currentMode();
        return current.empty() ? std::string(kDefaultRunLoopMode) : current;
    }

    // Polls exactly what the run loop waits on now; nothing while suspended.
    void syncDescriptors()
    {
        std::vector<RunLoop::PollDescriptor> wanted;
        if (!suspensionCount) {
            wanted.push_back({ loop->wakeDescriptor(), RunLoop::Readable });
            auto sources = loop->pollDescriptors(mode());
            wanted.insert(wanted.end(), sources.begin(), sources.end());
        }
        // Any change in count, order or events rebuilds everything. For example, the wake
        // descriptor plus one source against a new wanted list of three gives sizes 2 and 3, so
        // all are removed and re-added.
        bool same = wanted.size() == polled.size();
        for (std::size_t i = 0; same && i < wanted.size(); ++i)
            same = wanted[i].fd == polled[i].fd && wanted[i].events == polled[i].events;
        if (same)
            return;
        for (const auto& entry : polled)
            g_source_remove_unix_fd(source, entry.tag);
        polled.clear();
        for (const auto& entry : wanted)
            polled.push_back({ entry.fd, entry.events, g_source_add_unix_fd(source, entry.fd, GIOCondition(conditionFor(entry.events))) });
    }

    // Seconds until a timer of the mode is due; infinite when only advance() moves time.
    double secondsUntilTimer() const
    {
        double wait = loop->secondsUntilNextTimer(mode());
        // Under a virtual clock a timer moves only through advance(), so waiting real time for it
        // would be useless; the wait is left to the descriptors.
        if (Clock::current().isVirtual() && wait > 0)
            return std::numeric_limits<double>::infinity();
        return wait;
    }

    void turn()
    {
        const bool handled = loop->runOnce(mode());
        if (handled)
            notifyObservers();
        if (loop->takeStopRequest() && !running.empty())
            g_main_loop_quit(running.back());
    }

    void notifyObservers()
    {
        // Observers may remove themselves while they run.
        std::vector<ObserverId> ids;
        ids.reserve(observers.size());
        for (const auto& [id, observer] : observers)
            ids.push_back(id);
        for (auto id : ids) {
            auto it = observers.find(id);
            if (it != observers.end()) {
                // The function is copied before it runs, so an observer that erases itself does
                // not destroy the callable while it is still running.
                auto observer = it->second;
                observer();
            }
        }
    }

    static gboolean prepare(GSource* base, gint* timeout)
    {
        auto& impl = *reinterpret_cast<LoopSource*>(base)->impl;
        impl.syncDescriptors();
        *timeout = -1;
        if (suspensionCount)
            return FALSE;
        const double wait = impl.secondsUntilTimer();
        if (wait <= 0) {
            *timeout = 0;
            return TRUE;
        }
        // A timer an hour or more away leaves the wait unbounded. Rounding up keeps GLib from
        // waking early: 0.0101 s becomes 11 ms, not 10.
        if (!std::isinf(wait) && wait < 3600)
            *timeout = gint(std::ceil(wait * 1000));
        return FALSE;
    }

    static gboolean check(GSource* base)
    {
        auto& impl = *reinterpret_cast<LoopSource*>(base)->impl;
        if (suspensionCount)
            return FALSE;
        for (const auto& entry : impl.polled) {
            if (g_source_query_unix_fd(base, entry.tag))
                return TRUE;
        }
        return impl.secondsUntilTimer() <= 0;
    }

    static gboolean dispatch(GSource* base, GSourceFunc, gpointer)
    {
        reinterpret_cast<LoopSource*>(base)->impl->turn();
        return G_SOURCE_CONTINUE;
    }
};

namespace {

GSourceFuncs loopSourceFuncs = {
    &RunLoopGLib::Impl::prepare,
    &RunLoopGLib::Impl::check,
    &RunLoopGLib::Impl::dispatch,
    nullptr,
    nullptr,
    nullptr,
};

// Iterates the default context until `done` or the time-out; the caller decides whether the
// run loop is served meanwhile.
bool iterateUntil(const std::function<bool()>& done, double seconds)
{
    bool timedOut = false;
    // Negative times become 0 and anything longer than an hour is cut to 3600 s; for example, 2.5
    // s gives 2500 ms.
    const auto milliseconds = guint(std::clamp(seconds, 0.0, 3600.0) * 1000);
    SourceHandle deadline = addTimeout(milliseconds, [&timedOut] {
        timedOut = true;
        return false;
    });
    // The answer seen is the one given: asked again, a condition on a page still settling
    // may have changed its mind.
    bool met = false;
    while (!(met = done()) && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    // The timeout's callback answered false, which ends a GLib timeout, so the handle lets go of
    // it instead of removing it a second time.
    if (timedOut)
        deadline.forget();
    return met;
}

}

RunLoopGLib::RunLoopGLib(std::shared_ptr<RunLoop> loop) : m_impl(std::make_unique<Impl>())
{
    m_impl->loop = std::move(loop);
    m_impl->source = g_source_new(&loopSourceFuncs, sizeof(LoopSource));
    reinterpret_cast<LoopSource*>(m_impl->source)->impl = m_impl.get();
    g_source_set_name(m_impl->source, "RunLoop");
    g_source_set_priority(m_impl->source, G_PRIORITY_DEFAULT);
    // GLib won't dispatch this source again while its dispatch is running, so a nested iteration
    // inside a turn (runUntil, waitNested) never re-enters runOnce.
    g_source_set_can_recurse(m_impl->source, FALSE);
    g_source_attach(m_impl->source, nullptr);
    currentDriver = this;
}

RunLoopGLib::~RunLoopGLib()
{
    if (currentDriver == this)
        currentDriver = nullptr;
    // Destroying detaches it from the context; the unref drops the reference that g_source_new
    // returned.
    g_source_destroy(m_impl->source);
    g_source_unref(m_impl->source);
}

RunLoopGLib* RunLoopGLib::current()
{
    return currentDriver;
}

void RunLoopGLib::run()
{
    m_impl->loop->enterExternalRun(kDefaultRunLoopMode);
    GMainLoop* mainLoop = g_main_loop_new(nullptr, FALSE);
    m_impl->running.push_back(mainLoop);
    g_main_loop_run(mainLoop);
    m_impl->running.pop_back();
    g_main_loop_unref(mainLoop);
    m_impl->loop->leaveExternalRun();
}

bool RunLoopGLib::runUntil(const std::function<bool()>& done, double seconds)
{
    return iterateUntil(done, seconds);
}

RunLoopGLib::ObserverId RunLoopGLib::addTurnObserver(std::function<void()> observer)
{
    auto id = m_impl->nextObserver++;
    m_impl->observers.emplace(id, std::move(observer));
    return id;
}

void RunLoopGLib::removeTurnObserver(ObserverId id)
{
    m_impl->observers.erase(id);
}

void RunLoopGLib::notifyTurn()
{
    m_impl->notifyObservers();
}

RunLoopGLib::Suspension::Suspension()
{
    ++suspensionCount;
    ++suspensionsBegunSoFar;
}

RunLoopGLib::Suspension::~Suspension()
{
    // The next iteration polls the run loop's descriptors again.
    if (--suspensionCount == 0)
        g_main_context_wakeup(nullptr);
}

bool RunLoopGLib::isSuspended()
{
    return suspensionCount > 0;
}

std::uint64_t RunLoopGLib::suspensionsBegun()
{
    return suspensionsBegunSoFar;
}

bool waitNested(const std::function<bool()>& done, double seconds)
{
    // The suspension lasts for the whole wait, so done() is the only thing checked while GLib
    // turns.
    RunLoopGLib::Suspension suspension;
    return iterateUntil(done, seconds);
}

}
