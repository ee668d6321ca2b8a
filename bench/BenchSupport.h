#pragma once

// What every benchmark program shares: a main that runs the registered benchmarks and then
// prints each goal beside what was measured in the same run (our time against the
// reference's, or against a fixed budget), with both sides' medians and spreads, and the
// process's peak resident memory.
//
// A full run fails (exit status 3) when a goal is missed or could not be judged, so that
// scripts/bench says so. `--quick` (scripts/bench, CI) runs every benchmark once on small
// inputs: it shows that each still runs, not how fast; goals are printed but never fail
// the run.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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
    std::string text; // what it asks, e.g. "at least 2x nlohmann::json"
};

// A figure printed beside another for scale only: no limit, so it judges nothing. Times are
// compared, or the named counter of each.
struct Beside {
    std::string ours;
    std::string other;
    std::string text;
    std::string counter {};
};

// Exit status of a full run that missed a goal (an error in a benchmark is 1).
constexpr int kGoalMissed = 3;

// The middle of some seconds (the upper one of an even count); 0 for none.
inline double median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0 : seconds[seconds.size() / 2];
}

// Rounds of ours and of the reference taken in turn, as counters: each side's median,
// fastest and slowest in ms ("<name>_ms", "<name>_min_ms", "<name>_max_ms", the same with
// "_reference" before "_ms") and "<name>_ratio", ours over the reference's median.
inline void reportBeside(
    benchmark::State& state, const std::string& name, const std::vector<double>& ours, const std::vector<double>& reference)
{
    if (ours.empty() || reference.empty())
        return;
    for (const auto& [side, seconds] : { std::pair { std::string(), &ours }, std::pair { std::string("_reference"), &reference } }) {
        state.counters[name + side + "_ms"] = median(*seconds) * 1000;
        state.counters[name + side + "_min_ms"] = *std::min_element(seconds->begin(), seconds->end()) * 1000;
        state.counters[name + side + "_max_ms"] = *std::max_element(seconds->begin(), seconds->end()) * 1000;
    }
    state.counters[name + "_ratio"] = median(ours) / median(reference);
}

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
    // fastest runs moves with whichever reader had the luckiest one. The spread is the
    // fastest and the slowest run beside it.
    struct Summary {
        Measured median;
        double fastest { 0 };
        double slowest { 0 };
        std::size_t runs { 0 };
    };

    std::map<std::string, Summary> medians() const
    {
        std::map<std::string, Summary> result;
        for (auto runs : m_runs) {
            std::sort(runs.second.begin(), runs.second.end(), [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; });
            result[runs.first]
                = { runs.second[runs.second.size() / 2], runs.second.front().seconds, runs.second.back().seconds, runs.second.size() };
        }
        return result;
    }

    // "12.3 ms [11.9-13.0, 5 runs]", or the one run's time.
    static std::string timeText(const Summary& summary)
    {
        char text[96];
        if (summary.runs > 1)
            std::snprintf(text, sizeof text, "%.4g ms [%.4g-%.4g, %zu runs]", summary.median.seconds * 1e3, summary.fastest * 1e3,
                summary.slowest * 1e3, summary.runs);
        else
            std::snprintf(text, sizeof text, "%.4g ms", summary.median.seconds * 1e3);
        return text;
    }

    // For a ratio of rounds taken in turn ("<name>_ratio", see reportBeside), both sides'
    // medians and spreads: "ours 12.3 ms [11.9-13.0], reference 10.1 ms [9.8-10.6]".
    static std::string besideFigures(const std::map<std::string, double>& counters, const std::string& ratio)
    {
        constexpr std::string_view kRatio = "_ratio";
        if (!ratio.ends_with(kRatio))
            return {};
        const std::string name = ratio.substr(0, ratio.size() - kRatio.size());
        std::string text;
        for (const auto& [label, side] :
            { std::pair { "ours ", std::string() }, std::pair { ", reference ", std::string("_reference") } }) {
            auto median = counters.find(name + side + "_ms");
            auto fastest = counters.find(name + side + "_min_ms");
            auto slowest = counters.find(name + side + "_max_ms");
            if (median == counters.end() || fastest == counters.end() || slowest == counters.end())
                return {};
            char figure[96];
            std::snprintf(figure, sizeof figure, "%.4g ms [%.4g-%.4g]", median->second, fastest->second, slowest->second);
            text += label;
            text += figure;
        }
        return text;
    }

    // Prints every goal with its verdict and the figures beside it; the number of goals
    // missed or not judged (a goal that could not be measured is not met).
    int printGoals(const std::vector<Goal>& goals, const std::vector<Beside>& besides = {}) const
    {
        const std::map<std::string, Summary> measured = medians();
        int missed = 0;
        auto unjudged = [&](const Goal& goal, const char* why) {
            std::printf("%-44s %-34s %12s  %s%s  [%s]\n", goal.ours.c_str(), goal.reference.c_str(), "-", quick() ? "(quick run) " : "",
                why, goal.text.c_str());
            ++missed;
        };
        std::printf("\n%-44s %-34s %12s  %s\n", "goal", "measured against", "value", "");
        for (const Goal& goal : goals) {
            auto ours = measured.find(goal.ours);
            if (ours == measured.end()) {
                unjudged(goal, "NOT met (not run)");
                continue;
            }
            double value = 0;
            std::string against = goal.reference;
            std::string figures;
            switch (goal.kind) {
            case GoalKind::TimeRatio: {
                auto reference = measured.find(goal.reference);
                if (reference == measured.end() || reference->second.median.seconds <= 0) {
                    unjudged(goal, "NOT met (reference not run)");
                    continue;
                }
                value = ours->second.median.seconds / reference->second.median.seconds;
                figures = "ours " + timeText(ours->second) + ", reference " + timeText(reference->second);
                break;
            }
            case GoalKind::Seconds:
                value = ours->second.median.seconds;
                against = "budget (s)";
                figures = "ours " + timeText(ours->second);
                break;
            case GoalKind::Counter: {
                const auto& counters = ours->second.median.counters;
                auto counter = counters.find(goal.reference);
                if (counter == counters.end()) {
                    unjudged(goal, "NOT met (counter missing)");
                    continue;
                }
                value = counter->second;
                figures = besideFigures(counters, goal.reference);
                break;
            }
            }
            const bool met = value <= goal.limit;
            if (!met)
                ++missed;
            const char* verdict = quick() ? "(quick run: not judged)" : met ? "met" : "NOT met";
            std::printf("%-44s %-34s %12.4g  <= %-8.4g %s  [%s]\n", goal.ours.c_str(), against.c_str(), value, goal.limit, verdict,
                goal.text.c_str());
            if (!figures.empty())
                std::printf("%-44s   %s\n", "", figures.c_str());
        }
        for (const Beside& beside : besides) {
            auto ours = measured.find(beside.ours);
            auto other = measured.find(beside.other);
            if (ours == measured.end() || other == measured.end())
                continue;
            auto figure = [&](const Summary& summary) {
                if (beside.counter.empty())
                    return summary.median.seconds;
                auto counter = summary.median.counters.find(beside.counter);
                return counter == summary.median.counters.end() ? 0.0 : counter->second;
            };
            if (figure(other->second) <= 0)
                continue;
            std::printf("%-44s %-34s %12.4g  for scale, no goal  [%s: %.4g beside %.4g]\n", beside.ours.c_str(), beside.other.c_str(),
                figure(ours->second) / figure(other->second), beside.text.c_str(), figure(ours->second), figure(other->second));
        }
        return missed;
    }

    // True when any benchmark stopped with an error (a wrong result, a failed download...).
    bool failed() const { return m_failed; }

private:
    std::map<std::string, std::vector<Measured>> m_runs;
    bool m_failed { false };
};

// The common main: takes `--quick` off the command line, lets `registerBenchmarks` register
// with the sizes that suit the mode, runs them and prints the goals. Fails when a benchmark
// stopped with an error and, in a full run, when a goal was missed.
inline int run(int argc, char** argv, void (*registerBenchmarks)(), const std::vector<Goal>& goals, const std::vector<Beside>& besides = {})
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
    const int missed = reporter.printGoals(goals, besides);
    benchmark::Shutdown();
    if (reporter.failed())
        return 1;
    if (missed && !quick()) {
        std::printf("%s: %d goal%s not met\n", argv[0], missed, missed == 1 ? "" : "s");
        return kGoalMissed;
    }
    return 0;
}

}
