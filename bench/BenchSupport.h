#pragma once

// What every benchmark program shares: a main that runs the registered benchmarks and then
// prints each goal beside what was measured in the same run (our time against the
// reference library's, or against a fixed budget), and the process's peak resident memory.
//
// `--quick` (scripts/bench, CI) runs every benchmark once on small inputs: it shows that
// each still runs, not how fast; goals are printed but never fail the run.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

enum class GoalKind {
    // Our time over the reference's time must stay at or below the limit.
    TimeRatio,
    // Our time per iteration, in seconds, must stay at or below the limit.
    Seconds,
    // A counter of ours must stay at or below the limit.
    Counter,
};

struct Goal {
    std::string ours; // benchmark name, e.g. "LenientReader/20"
    std::string reference; // benchmark name, or the counter's name for GoalKind::Counter
    GoalKind kind;
    double limit;
    std::string text; // how the issue states it, e.g. "at least 2x nlohmann::json"
};

inline bool& quickFlag()
{
    static bool quick = false;
    return quick;
}

// True when the run only shows that every benchmark still works.
inline bool quick()
{
    return quickFlag();
}

// Peak resident memory of this process in kB (VmHWM), and a way to start measuring it
// afresh so that one benchmark's peak is not another's.
inline long peakResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

inline long residentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Hands freed memory back first, so that what an earlier benchmark left in the allocator
// does not hide this one's growth.
inline void resetPeakResident()
{
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Collects every run's time per iteration and counters while printing as usual.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    struct Measured {
        double seconds { 0 };
        std::map<std::string, double> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                m_failed = true;
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            Measured measured;
            // The machine may be shared: CPU time is what a single-threaded benchmark
            // costs; those that wait on other processes or threads ask for real time.
            const std::string name = run.benchmark_name();
            const bool realTime = name.find("/real_time") != std::string::npos || name.find("/manual_time") != std::string::npos;
            measured.seconds = (realTime ? run.real_accumulated_time : run.cpu_accumulated_time) / double(run.iterations);
            for (const auto& [name, counter] : run.counters)
                measured.counters[name] = counter.value;
            m_runs[withoutRunSettings(name)].push_back(measured);
        }
    }

    // A goal names a benchmark by its function and arguments; "/min_time:0.200",
    // "/min_warmup_time:0.500" and "/repeats:9", which only say how it was run, are left out.
    static std::string withoutRunSettings(std::string name)
    {
        for (const char* setting : { "/min_time:", "/min_warmup_time:", "/repeats:" }) {
            auto at = name.find(setting);
            if (at != std::string::npos)
                name.erase(at, name.find('/', at + 1) - at);
        }
        return name;
    }

    // Of repeated runs the median is taken (the upper one of an even count): a ratio of
    // medians holds still from one run of the program to the next where a ratio of the
    // fastest runs moves with whichever reader had the luckiest one.
    std::map<std::string, Measured> medians() const
    {
        std::map<std::string, Measured> result;
        for (auto runs : m_runs) {
            std::sort(runs.second.begin(), runs.second.end(), [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; });
            result[runs.first] = runs.second[runs.second.size() / 2];
        }
        return result;
    }

    void printGoals(const std::vector<Goal>& goals) const
    {
        const std::map<std::string, Measured> measured = medians();
        std::printf("\n%-44s %-34s %12s  %s\n", "goal", "measured against", "value", "");
        for (const Goal& goal : goals) {
            auto ours = measured.find(goal.ours);
            if (ours == measured.end()) {
                std::printf("%-44s %-34s %12s  not run\n", goal.ours.c_str(), goal.reference.c_str(), "-");
                continue;
            }
            double value = 0;
            std::string against = goal.reference;
            switch (goal.kind) {
            case GoalKind::TimeRatio: {
                auto reference = measured.find(goal.reference);
                if (reference == measured.end() || reference->second.seconds <= 0) {
                    std::printf("%-44s %-34s %12s  reference not run\n", goal.ours.c_str(), against.c_str(), "-");
                    continue;
                }
                value = ours->second.seconds / reference->second.seconds;
                break;
            }
            case GoalKind::Seconds:
                value = ours->second.seconds;
                against = "budget (s)";
                break;
            case GoalKind::Counter: {
                auto counter = ours->second.counters.find(goal.reference);
                if (counter == ours->second.counters.end()) {
                    std::printf("%-44s %-34s %12s  counter missing\n", goal.ours.c_str(), against.c_str(), "-");
                    continue;
                }
                value = counter->second;
                break;
            }
            }
            const char* verdict = quick() ? "(quick run: not judged)" : value <= goal.limit ? "met" : "NOT met";
            std::printf("%-44s %-34s %12.4g  <= %-8.4g %s  [%s]\n", goal.ours.c_str(), against.c_str(), value, goal.limit, verdict,
                goal.text.c_str());
        }
    }

    // True when any benchmark stopped with an error (a wrong result, a failed download...).
    bool failed() const { return m_failed; }

private:
    std::map<std::string, std::vector<Measured>> m_runs;
    bool m_failed { false };
};

// The common main: takes `--quick` off the command line, lets `registerBenchmarks` register
// with the sizes that suit the mode, runs them and prints the goals. Fails when a benchmark
// stopped with an error, never on a goal.
inline int run(int argc, char** argv, void (*registerBenchmarks)(), const std::vector<Goal>& goals)
{
    // A benchmark without a goal judges nothing: every program states what it must meet.
    if (goals.empty()) {
        std::fprintf(stderr, "%s: no goal is set for these benchmarks\n", argv[0]);
        return 1;
    }
    std::vector<char*> arguments;
    static char minTime[] = "--benchmark_min_time=0";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quickFlag() = true;
        else
            arguments.push_back(argv[i]);
    }
    if (quick())
        arguments.insert(arguments.begin() + 1, minTime);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    registerBenchmarks();
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printGoals(goals);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

}
