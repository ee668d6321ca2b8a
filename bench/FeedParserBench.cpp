// The feed parser's time for a feed of 2,000 dated items, and for one date of each reading,
// the RFC 822 one beside libcurl's date reader (what a program that fetches feeds with it
// would call), both checked to read the same moment.

#include "BenchSupport.h"

#include "browser/FPFeedParser.h"

#include "platform/foundation/DateFormat.h"

#include <curl/curl.h>

#include <string>

namespace {

const platform::Data& feedDocument(int items)
{
    // Built once and cached in a static: every later call returns this first document, whatever
    // `items` it asks for, which holds because only one item count is registered per run.
    static platform::Data data;
    if (!data.empty())
        return data;
    std::string text = "<?xml version='1.0' encoding='UTF-8'?><rss version='2.0'><channel><title>Bench</title>";
    for (int i = 0; i < items; ++i) {
        // Each item carries entities, a CDATA description and a pubDate, so every item makes the
        // parser decode text and read one RFC 822 date.
        text += "<item><title>Entry " + std::to_string(i) + " &eacute;t&eacute;</title><link>/entries/" + std::to_string(i)
            + "</link><description><![CDATA[<p>Some <b>text</b> of the entry.</p>]]></description>"
            + "<pubDate>Tue, 10 Jun 2003 09:41:01 GMT</pubDate></item>";
    }
    text += "</channel></rss>";
    data.assign(text.begin(), text.end());
    return data;
}

void FeedOfDatedItems(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    const platform::Data& data = feedDocument(items);
    auto delegate = std::make_shared<FPFeedParserDelegate>();
    int received = 0;
    // Counts the items the parser hands to the delegate; the lambda captures `received` by
    // reference, so it is reset before each parse.
    delegate->feedParser_didParseFeedItem = [&](FPFeedParser&, const FPFeedItem&) { ++received; };
    for (auto _ : state) {
        received = 0;
        // A fresh parser each iteration, so its construction is part of the timed cost.
        auto parser = FPFeedParser::initWithFeedURL("http://127.0.0.1/feed");
        parser->setDelegate(delegate);
        parser->parseData(data);
        // With 2,000 items, fewer than 2,000 callbacks means items were dropped, which stops the
        // benchmark with an error.
        if (received != items)
            state.SkipWithError("the feed lost items");
    }
}

constexpr const char* kRFC822Date = "Tue, 10 Jun 2003 09:41:01 +0200";
// 2003-06-10 07:41:01 UTC.
constexpr double kRFC822Seconds = 1055230861;

void RFC822Date(benchmark::State& state)
{
    const std::string text = kRFC822Date;
    for (auto _ : state)
        benchmark::DoNotOptimize(FPFeedParser::dateFromRFC822String(text));
    // Checked once after the timed loop, so the check costs nothing in the measured time; the
    // comparison is exact to the second.
    auto date = FPFeedParser::dateFromRFC822String(text);
    if (!date || date->secondsSince1970 != kRFC822Seconds)
        state.SkipWithError("the feed parser read another moment");
}

// The reference: libcurl's reader of the dates HTTP and mail use.
void RFC822DateCurl(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(curl_getdate(kRFC822Date, nullptr));
    if (double(curl_getdate(kRFC822Date, nullptr)) != kRFC822Seconds)
        state.SkipWithError("libcurl read another moment");
}

void RFC3339Date(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FPFeedParser::dateFromRFC3339String("2003-06-10T09:41:01.25Z"));
}

void registerBenchmarks()
{
    // Registers as "FeedOfDatedItems/20" in a quick run and "/2000" otherwise; `run` sets the
    // quick flag before calling this.
    benchmark::RegisterBenchmark("FeedOfDatedItems", FeedOfDatedItems)->Arg(bench::quick() ? 20 : 2000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RFC822Date", RFC822Date)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RFC822DateCurl", RFC822DateCurl)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RFC3339Date", RFC3339Date)->Unit(benchmark::kMicrosecond);
}

// Compares the median times: for example 0.6 µs against libcurl's 0.5 µs gives 1.2, which still
// meets the goal.
const std::vector<bench::Goal> kGoals {
    { "RFC822Date", "RFC822DateCurl", bench::GoalKind::TimeRatio, 1.2, "an RFC 822 date: at most 1.2x libcurl's curl_getdate" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
