#pragma once

// FPFeedParser: fetches one RSS 2.0 or Atom feed over HTTP and reads it as a stream of XML
// events, reporting the feed's information and each entry to its delegate as they are
// read. Everything happens on the thread that calls parse(); an asynchronous load runs on
// that thread's run loop.
//
// The document is outside input, so the reader is kept on a short leash: the download is
// bounded (kMaxFeedBytes), nothing is ever fetched while parsing (no DTD, no external
// entity), and no entity the document declares is ever expanded, so it cannot grow in
// memory. Besides the five the XML language predefines, HTML's character entities, which
// published feeds use without declaring them, are read as their one character each.

#include "browser/FPFeedInfo.h"
#include "browser/FPFeedItem.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLConnection.h"
#include "utilities/BodyDownload.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FPFeedParser;

inline constexpr const char* kFPFeedParserErrorDomain = "FPFeedParserErrorDomain";

// Failure codes the delegate receives.
enum FPFeedParserErrorCode : long {
    FPFeedParserErrorNotInitiated = 1,
    FPFeedParserErrorConnectionFailed = 2,
    FPFeedParserErrorFeedParsingError = 3,
    FPFeedParserErrorFeedValidationError = 4,
};

// The delegate's callbacks; one that is left empty is not sent. A callback may start the
// parser again (parse or parseData, as a retry does) as often as it likes: the run in
// progress ends, and a document given while it ran is read after it returns.
struct FPFeedParserDelegate {
    std::function<void(FPFeedParser&)> feedParserDidStart;
    std::function<void(FPFeedParser&, const FPFeedInfo&)> feedParser_didParseFeedInfo;
    std::function<void(FPFeedParser&, const FPFeedItem&)> feedParser_didParseFeedItem;
    std::function<void(FPFeedParser&)> feedParserDidFinish;
    std::function<void(FPFeedParser&, const platform::Error&)> feedParser_didFailWithError;
};

enum class FeedParseType { Full = 0, ItemsOnly = 1, InfoOnly = 2 };
enum class FeedConnectionType { Asynchronous = 0, Synchronous = 1 };

class FPFeedParser final : public std::enable_shared_from_this<FPFeedParser> {
public:
    // Larger feeds are refused while they download.
    static constexpr std::size_t kMaxFeedBytes = 8 * 1024 * 1024;
    static constexpr double kRequestTimeout = 180;

    // Every "feed://" in the address becomes "http://". Synchronous, full parse.
    static std::shared_ptr<FPFeedParser> initWithFeedURL(const std::string& url);
    ~FPFeedParser();

    void setDelegate(std::weak_ptr<FPFeedParserDelegate> delegate) { m_delegate = std::move(delegate); }
    void setFeedParseType(FeedParseType type) { m_feedParseType = type; }
    FeedParseType feedParseType() const { return m_feedParseType; }
    void setConnectionType(FeedConnectionType type) { m_connectionType = type; }
    FeedConnectionType connectionType() const { return m_connectionType; }
    std::string url() const { return m_url; }
    bool isStopped() const { return m_stopped; }

    void parse();
    void stopParsing();

    // Reads the bytes of a feed that is already at hand, as the end of a load does. Relative
    // links are resolved against the parser's URL.
    void parseData(const platform::Data& data);

    static std::optional<platform::Date> dateFromRFC822String(const std::string& text);
    static std::optional<platform::Date> dateFromRFC3339String(const std::string& text);
    static std::optional<std::string> linkFromAtomLinkAttributes(const platform::Dictionary& attributes);

    // The request parse() sends.
    std::optional<platform::net::URLRequest> feedRequest() const;

    struct Private;

private:
    FPFeedParser() = default;
    void reset();
    void startParsingData(const platform::Data& data);
    void runDocument(const platform::Data& data);
    void failWithCode(long code, const std::string& description);
    void dropConnection();
    void loadEnded(BodyDownload::Answer& answer);

    std::weak_ptr<FPFeedParserDelegate> m_delegate;
    std::string m_url;
    std::shared_ptr<BodyDownload> m_download;
    FeedConnectionType m_connectionType { FeedConnectionType::Synchronous };
    FeedParseType m_feedParseType { FeedParseType::Full };
    bool m_stopped { false };
    bool m_parsing { false };
    std::unique_ptr<Private> m_state;
    // The states that callbacks replaced by starting again, however often; the XML parser
    // may still call into them, so they are freed only when the run returns.
    std::vector<std::unique_ptr<Private>> m_retired;
    // A document that a callback asked to read while a run was in progress.
    std::optional<platform::Data> m_restartData;
};
