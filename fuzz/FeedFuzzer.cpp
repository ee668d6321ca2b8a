// Feed documents from anywhere, read by the feed parser with every callback set. The first
// byte picks the parse type and whether the delegate starts the parser again from its
// callbacks (as a retry would), a few times per input.

#include "FuzzInput.h"

#include "browser/FPFeedParser.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    std::uint8_t mode = input.byte();
    std::string_view text = input.rest();
    platform::Data document(text.begin(), text.end());

    auto parser = FPFeedParser::initWithFeedURL("http://127.0.0.1:1/feed.xml");
    parser->setFeedParseType(static_cast<FeedParseType>(mode % 3));
    bool restarts = mode & 0x10;
    bool stops = mode & 0x20;
    int restartsLeft = 3;

    auto delegate = std::make_shared<FPFeedParserDelegate>();
    auto again = [&](FPFeedParser& p) {
        if (stops)
            p.stopParsing();
        if (restarts && restartsLeft > 0) {
            --restartsLeft;
            p.parseData(document);
        }
    };
    delegate->feedParserDidStart = again;
    delegate->feedParser_didParseFeedInfo = [&](FPFeedParser& p, const FPFeedInfo&) { again(p); };
    delegate->feedParser_didParseFeedItem = [&](FPFeedParser& p, const FPFeedItem&) { again(p); };
    delegate->feedParserDidFinish = again;
    delegate->feedParser_didFailWithError = [&](FPFeedParser& p, const platform::Error&) { again(p); };
    parser->setDelegate(delegate);
    parser->parseData(document);
    return 0;
}
