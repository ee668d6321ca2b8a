// Throughput and peak memory of the two JSON readers (the lenient one in utilities, the
// cloud store's strict one) beside nlohmann::json on the same generated documents (1 MB and
// 20 MB), and beside simdjson's on-demand reader as the far reference when it is installed.

#include "BenchSupport.h"

#include "cloudstore/CSJsonParser.h"
#include "utilities/LJSONDeserializer.h"

#include <nlohmann/json.hpp>
#ifdef TELLORA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A dictionary of records shaped like a web service's reply: strings with escapes and
// non-ASCII text, numbers, booleans, nulls and nested arrays.
const platform::Data& document(std::size_t megabytes)
{
    static std::map<std::size_t, platform::Data> documents;
    auto& data = documents[megabytes];
    if (!data.empty())
        return data;
    std::string text = "{\"items\":[";
    // A quick run reads kilobytes where the full one reads megabytes.
    std::size_t target = megabytes * (bench::quick() ? 64 * 1000 : 1000 * 1000);
    for (std::size_t i = 0; text.size() < target; ++i) {
        if (i)
            text += ',';
        text += "{\"id\":" + std::to_string(i) + ",\"score\":" + std::to_string(i * 0.25) + ",\"title\":\"Entry \\\"" + std::to_string(i)
            + "\\\" \\u00e9t\u00e9 \\n caf\u00e9\"" + ",\"lang\":\"de\",\"reliable\":" + (i % 2 ? "true" : "false")
            + ",\"extra\":null,\"tags\":[\"a\",\"b\",\"c\",1.5e3,-7],\"nested\":{\"depth\":{\"x\":[[],{}]}}}";
    }
    text += "],\"status\":200}";
    data.assign(text.begin(), text.end());
    return data;
}

std::string_view textOf(const platform::Data& data)
{
    return { reinterpret_cast<const char*>(data.data()), data.size() };
}

void setThroughput(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Each reader reads the whole document into its own tree and drops it; false when it
// refused the document.
using Reader = std::function<bool(const platform::Data&)>;

bool readLenient(const platform::Data& data)
{
    auto result = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(data);
    benchmark::DoNotOptimize(result);
    return result.has_value();
}

bool readStrict(const platform::Data& data)
{
    CSJsonParser parser;
    auto result = parser.objectWithString(textOf(data));
    benchmark::DoNotOptimize(result);
    return result.has_value();
}

bool readNlohmann(const platform::Data& data)
{
    auto result = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    benchmark::DoNotOptimize(result);
    return !result.is_discarded();
}

#ifdef TELLORA_HAVE_SIMDJSON
// The on-demand reader builds no tree; it is walked to the end, every string unescaped and
// every number converted, so that it does the same reading the others do.
bool walk(simdjson::ondemand::value value)
{
    switch (value.type()) {
    case simdjson::ondemand::json_type::object:
        for (auto field : value.get_object()) {
            std::string_view key;
            if (field.unescaped_key().get(key) || !walk(field.value()))
                return false;
            benchmark::DoNotOptimize(key);
        }
        return true;
    case simdjson::ondemand::json_type::array:
        for (auto element : value.get_array()) {
            if (!walk(element.value()))
                return false;
        }
        return true;
    case simdjson::ondemand::json_type::string: {
        std::string_view text;
        bool ok = !value.get_string().get(text);
        benchmark::DoNotOptimize(text);
        return ok;
    }
    case simdjson::ondemand::json_type::number: {
        double number = 0;
        bool ok = !value.get_double().get(number);
        benchmark::DoNotOptimize(number);
        return ok;
    }
    case simdjson::ondemand::json_type::boolean: {
        bool flag = false;
        return !value.get_bool().get(flag);
    }
    case simdjson::ondemand::json_type::null:
        return value.is_null();
    }
    return false;
}

bool readSimdjson(const platform::Data& data)
{
    static simdjson::ondemand::parser parser;
    simdjson::padded_string padded(textOf(data));
    simdjson::ondemand::document document;
    if (parser.iterate(padded).get(document))
        return false;
    simdjson::ondemand::value root;
    if (document.get_value().get(root))
        return false;
    return walk(root);
}
#endif

void Throughput(benchmark::State& state, Reader reader)
{
    const auto& data = document(static_cast<std::size_t>(state.range(0)));
    // One untimed read first: a fresh heap's first growth (page faults for every new page)
    // would otherwise be charged to whichever reader happens to run first.
    if (!reader(data))
        state.SkipWithError("the reader refused the document");
    for (auto _ : state) {
        if (!reader(data))
            state.SkipWithError("the reader refused the document");
    }
    setThroughput(state, data.size());
}

// One read of the 20 MB document; "peak MB" is how far the resident memory rose above
// where it stood before the read.
void PeakMemory(benchmark::State& state, Reader reader)
{
    const auto& data = document(static_cast<std::size_t>(state.range(0)));
    double peakMB = 0;
    for (auto _ : state) {
        bench::resetPeakResident();
        long before = bench::residentKB();
        if (!reader(data))
            state.SkipWithError("the reader refused the document");
        peakMB = double(bench::peakResidentKB() - before) / 1024.0;
    }
    state.counters["peak MB"] = peakMB;
}

// The readers' times are compared, so each one's is taken the same way: every size is
// read in several short repetitions, all of them shuffled among the other readers' (one
// reader never runs while the heap is in a state only it sees), and the median is kept.
// Peak memory is measured last, after the heap has been handed back.
void registerBenchmarks()
{
    const std::vector<std::pair<const char*, Reader>> readers {
        { "LenientReader", readLenient },
        { "StrictReader", readStrict },
        { "Nlohmann", readNlohmann },
#ifdef TELLORA_HAVE_SIMDJSON
        { "SimdjsonOnDemand", readSimdjson },
#endif
    };
    const int large = bench::quick() ? 2 : 20;
    for (const auto& [size, repetitions] : { std::pair { 1, 9 }, std::pair { large, 5 } }) {
        for (const auto& [name, reader] : readers) {
            auto* run = benchmark::RegisterBenchmark(name, Throughput, reader)->Arg(size)->Unit(benchmark::kMillisecond);
            if (!bench::quick())
                run->Repetitions(repetitions)->MinTime(0.2);
        }
    }
    for (const auto& [name, reader] : readers) {
        benchmark::RegisterBenchmark((std::string("PeakMemory/") + name).c_str(), PeakMemory, reader)
            ->Arg(large)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

const std::vector<bench::Goal> kGoals {
    { "LenientReader/1", "Nlohmann/1", bench::GoalKind::TimeRatio, 0.5, "at least 2x nlohmann::json" },
    { "LenientReader/20", "Nlohmann/20", bench::GoalKind::TimeRatio, 0.5, "at least 2x nlohmann::json" },
    { "StrictReader/1", "Nlohmann/1", bench::GoalKind::TimeRatio, 0.5, "at least 2x nlohmann::json" },
    { "StrictReader/20", "Nlohmann/20", bench::GoalKind::TimeRatio, 0.5, "at least 2x nlohmann::json" },
};

// simdjson builds no tree: the far reference, for scale.
const std::vector<bench::Beside> kBesides {
#ifdef TELLORA_HAVE_SIMDJSON
    { "LenientReader/20", "SimdjsonOnDemand/20", "time beside simdjson's on-demand reader" },
    { "StrictReader/20", "SimdjsonOnDemand/20", "time beside simdjson's on-demand reader" },
    { "PeakMemory/LenientReader/20/iterations:1", "PeakMemory/SimdjsonOnDemand/20/iterations:1", "peak MB beside simdjson's", "peak MB" },
    { "PeakMemory/StrictReader/20/iterations:1", "PeakMemory/SimdjsonOnDemand/20/iterations:1", "peak MB beside simdjson's", "peak MB" },
#endif
    { "PeakMemory/LenientReader/20/iterations:1", "PeakMemory/Nlohmann/20/iterations:1", "peak MB beside nlohmann's", "peak MB" },
    { "PeakMemory/StrictReader/20/iterations:1", "PeakMemory/Nlohmann/20/iterations:1", "peak MB beside nlohmann's", "peak MB" },
};

}

int main(int argc, char** argv)
{
    // Shuffled repetitions (see registerBenchmarks); a flag given on the command line wins.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave);
    arguments.push_back(nullptr);
    return bench::run(argc + 1, arguments.data(), registerBenchmarks, kGoals, kBesides);
}
