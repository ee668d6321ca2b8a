/*
 * Makes preview pages on a detached worker thread and brings each one back to the run loop that
 * built the maker. A shared State holds the request numbering, the single parked text and the
 * time-bound timer. The worker and the timers hold State only weakly, so a page or timer that
 * comes after the maker is gone finds nothing and is dropped. make numbers each request, rearms
 * the timer, and then either starts the worker or parks the text; arrived starts any parked text
 * before it tells the listener.
 */
#include "editor/MarkdownPreviewMaker.h"

#include "editor/MarkdownPreviewPage.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <optional>
#include <utility>

using namespace platform;

// Touched on the run loop that asked only; the worker gets its text and posts its page.
struct MarkdownPreviewMaker::State : std::enable_shared_from_this<State> {
    Ready ready;
    TooCostly tooCostly;
    std::shared_ptr<RunLoop> loop;
    std::uint64_t newest { 0 };
    std::uint64_t givenUp { 0 };
    bool working { false };
    std::optional<std::pair<std::uint64_t, std::string>> waiting;
    RunLoop::SourceId timeBound { 0 };

    void start(std::uint64_t number, std::string text)
    {
        working = true;
        // The worker gets copies of the text, the number and the loop pointer, and touches no
        // State field; all State changes happen in the posted callback on the loop.
        Thread::detach("markdownPreview", [weak = weak_from_this(), loop = loop, number, text = std::move(text)] {
            std::string page = markdownPreviewPage(text);
            loop->post([weak, number, page = std::move(page)]() mutable {
                if (auto self = weak.lock())
                    self->arrived(number, std::move(page));
            });
        });
    }

    void arrived(std::uint64_t number, std::string page)
    {
        working = false;
        // Example: text 1 is being made and text 2 is parked, so newest is 2. Page 1 then arrives
        // unwanted (1 ≠ 2), page 2 is started, and page 1 is dropped.
        const bool wanted = number == newest && number != givenUp;
        if (wanted)
            stopTimeBound();
        // The listener may destroy the maker and so release State; this reference keeps State
        // alive until arrived returns.
        auto keep = shared_from_this();
        if (waiting) {
            auto next = std::move(*waiting);
            waiting.reset();
            start(next.first, std::move(next.second));
        }
        // Told last: the listener may ask for another page.
        if (wanted)
            ready(std::move(page));
    }

    void stopTimeBound()
    {
        // A timerBound of 0 means no timer, so clearing twice is harmless.
        if (timeBound)
            loop->removeTimer(timeBound);
        timeBound = 0;
    }
};

MarkdownPreviewMaker::MarkdownPreviewMaker(Ready ready, TooCostly tooCostly) : m_state(std::make_shared<State>())
{
    m_state->ready = std::move(ready);
    m_state->tooCostly = std::move(tooCostly);
    m_state->loop = RunLoop::current();
}

MarkdownPreviewMaker::~MarkdownPreviewMaker()
{
    // Only the timer is stopped; a worker still running finishes, but its posted page finds no
    // State.
    m_state->stopTimeBound();
}

void MarkdownPreviewMaker::make(std::string text)
{
    State& state = *m_state;
    // Numbers start at 1, so the 0 in givenUp never matches a real request.
    const std::uint64_t number = ++state.newest;
    state.stopTimeBound();
    state.timeBound = state.loop->addTimer(kTimeBound, RunLoop::Repeats::No, [weak = std::weak_ptr<State>(m_state), number] {
        auto self = weak.lock();
        // A timer left over from a superseded request ignores its firing.
        if (!self || self->newest != number)
            return;
        self->timeBound = 0;
        self->givenUp = number;
        // Still waiting behind a costly page, it would only be given up when made.
        if (self->waiting && self->waiting->first == number)
            self->waiting.reset();
        self->tooCostly();
    });
    // Parking replaces any text already parked, so an older parked text is never made.
    if (state.working)
        state.waiting = std::make_pair(number, std::move(text));
    else
        state.start(number, std::move(text));
}

bool MarkdownPreviewMaker::isUnderway() const
{
    // A parked text counts as underway even though no worker is running for it yet.
    return m_state->working || m_state->waiting.has_value();
}
