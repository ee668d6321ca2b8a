// Throughput of the run loop's timers and delayed calls under the virtual clock.

#include "BenchSupport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <memory>

namespace {

void TimersFiredInOrder(benchmark::State& state)
{
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::Clock::install(clock);
    auto loop = platform::RunLoop::current();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int fired = 0;
        for (int i = 0; i < count; ++i)
            loop->addTimer(0.001 * (i % 100), platform::RunLoop::Repeats::No, [&fired] { ++fired; });
        loop->advance(1.0);
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * count);
    platform::Clock::install(nullptr);
}

void DelayedCallsScheduledAndCancelled(benchmark::State& state)
{
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::Clock::install(clock);
    auto loop = platform::RunLoop::current();
    auto target = std::make_shared<int>(0);
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The editor's pattern: every keystroke cancels the pending save and schedules
        // a new one; only the last survives.
        for (int i = 0; i < count; ++i) {
            loop->cancelPrevious(target.get(), "saveScribel", platform::Value());
            loop->performAfter(2.0, target, "saveScribel", platform::Value(), [target] { ++*target; });
        }
        loop->advance(2.0);
    }
    state.SetItemsProcessed(state.iterations() * count);
    platform::Clock::install(nullptr);
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("TimersFiredInOrder", TimersFiredInOrder)->Arg(100)->Arg(10000);
    benchmark::RegisterBenchmark("DelayedCallsScheduledAndCancelled", DelayedCallsScheduledAndCancelled)->Arg(100)->Arg(1000);
}

// Budgets: a timer or a cancelled-and-rescheduled call is a small part of a 60 Hz frame
// even when thousands of them wait.
const std::vector<bench::Goal> kGoals {
    { "TimersFiredInOrder/10000", "", bench::GoalKind::Seconds, 10000 * 1e-6, "10,000 timers: at most 1 us each" },
    { "DelayedCallsScheduledAndCancelled/1000", "", bench::GoalKind::Seconds, 1000 * 2e-6,
        "1,000 keys' cancel and reschedule: at most 2 us each" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
