// The talking avatar with the bundle's model: the time of one frame of the morph engine
// (behaviour, morph, background and drawing) while it gazes idly, and the share of one core
// the whole process uses while the animation thread paces those frames on the main loop.

#include "BenchSupport.h"

#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <sys/resource.h>

#include <memory>

namespace {

std::shared_ptr<MVMorphProject> idleAvatar()
{
    auto project = MVMorphProject::initWithModel_and("ivro", nullptr);
    if (!project->isUsable())
        return nullptr;
    // As the main screen starts it: eyes to the middle, then the idle scenarios.
    project->eyesLookAt_with_and("center", 0, 0);
    project->playRandomScn(-1);
    return project;
}

double processCPUSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void MorphFrame(benchmark::State& state)
{
    auto project = idleAvatar();
    if (!project) {
        state.SkipWithError("the bundle's avatar model did not load");
        return;
    }
    for (auto _ : state)
        project->timerUpdate();
    state.SetItemsProcessed(state.iterations());
}

// The animation thread runs at the avatar's own frame rate; the main loop draws each frame.
void IdleGazeCPUShare(benchmark::State& state)
{
    auto project = idleAvatar();
    if (!project) {
        state.SkipWithError("the bundle's avatar model did not load");
        return;
    }
    const double seconds = bench::quick() ? 0.5 : 5.0;
    auto loop = platform::RunLoop::current();
    double share = 0;
    for (auto _ : state) {
        const double cpuBefore = processCPUSeconds();
        const double start = platform::MonotonicClock().now();
        project->timerStart();
        while (platform::MonotonicClock().now() - start < seconds)
            loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 0.1);
        project->timerStop();
        const double wall = platform::MonotonicClock().now() - start;
        share = 100 * (processCPUSeconds() - cpuBefore) / wall;
    }
    state.counters["% of a core"] = share;
}

void registerBenchmarks()
{
    platform::RunLoop::makeCurrentThreadMain();
    benchmark::RegisterBenchmark("Avatar/morphFrame", MorphFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Avatar/idleGaze", IdleGazeCPUShare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const std::vector<bench::Goal> kGoals {
    { "Avatar/morphFrame", "", bench::GoalKind::Seconds, 0.001, "one morph frame: at most 1 ms on one core" },
    { "Avatar/idleGaze/iterations:1/real_time", "% of a core", bench::GoalKind::Counter, 5, "idle gaze: under 5% of one core" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
