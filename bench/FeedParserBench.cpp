// The feed parser's time for a feed of 2,000 dated items, and for one date of each reading.
// Dates used to dominate a feed's time when every reading made its date formatters anew.

#include "BenchSupport.h"

#include "browser/FPFeedParser.h"

#include "platform/foundation/DateFormat.h"

#include <string>

namespace {

const platform::Data& feedDocument(int items)
{
    static platform::Data data;
    if (!data.empty())
        return data;
    std::string text = "<?xml version='1.0' encoding='UTF-8'?><rss version='2.0'><channel><title>Bench</title>";
    for (int i = 0; i < items; ++i) {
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
    delegate->feedParser_didParseFeedItem = [&](FPFeedParser&, const FPFeedItem&) { ++received; };
    for (auto _ : state) {
        received = 0;
        auto parser = FPFeedParser::initWithFeedURL("http://127.0.0.1/feed");
        parser->setDelegate(delegate);
        parser->parseData(data);
        if (received != items)
            state.SkipWithError("the feed lost items");
    }
}

void RFC822Date(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FPFeedParser::dateFromRFC822String("Tue, 10 Jun 2003 09:41:01 +0200"));
}

// The reference: the same reading with its formatters made for every date.
void RFC822DateWithNewFormatters(benchmark::State& state)
{
    for (auto _ : state) {
        std::optional<platform::Date> date;
        for (const char* pattern :
            { "EEE, d MMM yy HH:mm:ss zzz", "EEE, d MMM yy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm:ss zzz", "EEE, d MMM yyyy HH:mm:ss Z" }) {
            platform::DateFormatter formatter;
            formatter.setLocale("en_US_POSIX");
            formatter.setTimeZone("GMT");
            formatter.setDateFormat(pattern);
            date = formatter.dateFromString("Tue, 10 Jun 2003 09:41:01 +0200");
            if (date)
                break;
        }
        benchmark::DoNotOptimize(date);
    }
}

void RFC3339Date(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FPFeedParser::dateFromRFC3339String("2003-06-10T09:41:01.25Z"));
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("FeedOfDatedItems", FeedOfDatedItems)->Arg(bench::quick() ? 20 : 2000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RFC822Date", RFC822Date)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RFC822DateWithNewFormatters", RFC822DateWithNewFormatters)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RFC3339Date", RFC3339Date)->Unit(benchmark::kMicrosecond);
}

const std::vector<bench::Goal> kGoals {
    { "RFC822Date", "RFC822DateWithNewFormatters", bench::GoalKind::TimeRatio, 0.25, "at least 4x faster than formatters made per date" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
