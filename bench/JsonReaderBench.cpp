// Throughput of the lenient JSON reader against a strict reference reader on the same
// generated documents (1 MB and 20 MB), in MB/s.

#include "utilities/LJSONDeserializer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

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
    std::size_t target = megabytes * 1000 * 1000;
    for (std::size_t i = 0; text.size() < target; ++i) {
        if (i)
            text += ',';
        text += "{\"id\":" + std::to_string(i) + ",\"score\":" + std::to_string(i * 0.25)
            + ",\"title\":\"Entry \\\"" + std::to_string(i) + "\\\" \\u00e9t\u00e9 \\n caf\u00e9\""
            + ",\"lang\":\"de\",\"reliable\":" + (i % 2 ? "true" : "false")
            + ",\"extra\":null,\"tags\":[\"a\",\"b\",\"c\",1.5e3,-7],\"nested\":{\"depth\":{\"x\":[[],{}]}}}";
    }
    text += "],\"status\":200}";
    data.assign(text.begin(), text.end());
    return data;
}

void setThroughput(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB"] = benchmark::Counter(double(state.iterations()) * double(bytes) / 1e6,
        benchmark::Counter::kIsRate);
}

void LenientReader(benchmark::State& state)
{
    const auto& data = document(static_cast<std::size_t>(state.range(0)));
    auto deserializer = LJSONDeserializer::deserializer();
    for (auto _ : state) {
        auto result = deserializer->deserializeAsDictionary_error(data);
        if (!result)
            state.SkipWithError("the lenient reader refused the document");
        benchmark::DoNotOptimize(result);
    }
    setThroughput(state, data.size());
}
BENCHMARK(LenientReader)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void ReferenceReader(benchmark::State& state)
{
    const auto& data = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
        if (result.is_discarded())
            state.SkipWithError("the reference reader refused the document");
        benchmark::DoNotOptimize(result);
    }
    setThroughput(state, data.size());
}
BENCHMARK(ReferenceReader)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
