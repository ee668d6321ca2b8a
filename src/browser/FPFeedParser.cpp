// The feed parser: an asynchronous or synchronous load of the feed, then one run of
// libxml2's event parser over the bytes. The events walk a path of element names
// ("/rss/channel/item/title"); the end of an element decides by its path which field its
// text fills. Entries reach the delegate as soon as they end.

#include "browser/FPFeedParser.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <array>

using namespace platform;

namespace {

enum class FeedType { Unknown = 0, RSS = 1, Atom = 2 };

std::string qualifiedName(const xmlChar* localname, const xmlChar* prefix)
{
    std::string name;
    if (prefix) {
        name = reinterpret_cast<const char*>(prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(localname);
    return name;
}

DateFormatter posixFormatter(const char* pattern)
{
    DateFormatter formatter;
    formatter.setLocale("en_US_POSIX");
    formatter.setTimeZone("GMT");
    formatter.setDateFormat(pattern);
    return formatter;
}

}

// The state of one document run; it lives from parse() to the next reset.
struct FPFeedParser::Private {
    FeedType feedType { FeedType::Unknown };
    std::string currentPath { "/" };
    std::string currentText;
    Dictionary currentElementAttributes;
    std::optional<FPFeedItem> item;
    std::optional<FPFeedInfo> info;
    bool aborted { false };
    bool parsingComplete { false };
    bool hasEncounteredItems { false };
    bool errorReported { false };
    xmlParserCtxtPtr xml { nullptr };
    FPFeedParser* owner { nullptr };

    static void startDocument(void* context);
    static void endDocument(void* context);
    static void characters(void* context, const xmlChar* text, int length);
    static void cdataBlock(void* context, const xmlChar* text, int length);
    static void startElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted, const xmlChar** attributes);
    static void endElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    static xmlEntityPtr getEntity(void* context, const xmlChar* name);
    static void structuredError(void* context, xmlErrorPtr error);

    void elementEnded(const std::string& name);
    void abortParsing();
};

std::shared_ptr<FPFeedParser> FPFeedParser::initWithFeedURL(const std::string& url)
{
    std::shared_ptr<FPFeedParser> parser(new FPFeedParser);
    parser->m_url = text::replaceAll(url, "feed://", "http://");
    return parser;
}

FPFeedParser::~FPFeedParser()
{
    if (m_urlConnection)
        m_urlConnection->cancel();
}

void FPFeedParser::reset()
{
    m_asyncData.reset();
    dropConnection();
    m_stopped = false;
    if (m_parsing && m_state) {
        m_state->aborted = true;
        if (m_state->xml)
            xmlStopParser(m_state->xml);
        m_retired.push_back(std::move(m_state));
    }
    m_state = std::make_unique<Private>();
    m_state->owner = this;
}

void FPFeedParser::dropConnection()
{
    if (m_urlConnection)
        m_urlConnection->cancel();
    m_urlConnection.reset();
}

std::optional<net::URLRequest> FPFeedParser::feedRequest() const
{
    auto address = net::URL::parse(m_url);
    if (!address)
        return std::nullopt;
    net::URLRequest request(*address, net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kRequestTimeout);
    // The field's name is written with an underscore; servers have always seen it so.
    request.setValueForHTTPHeaderField("Lumorande iPad", "User_Agent");
    return request;
}

void FPFeedParser::parse()
{
    if (m_url.empty() || !m_delegate.lock()) {
        failWithCode(FPFeedParserErrorNotInitiated, "Delegate or URL not specified");
        return;
    }
    reset();
    auto request = feedRequest();
    if (m_connectionType != FeedConnectionType::Asynchronous) {
        std::optional<net::URLConnection::SynchronousResult> result;
        if (request && net::URLConnection::canHandleRequest(*request))
            result = net::URLConnection::sendSynchronousRequest(*request);
        if (result && !result->error && result->data.size() <= kMaxFeedBytes)
            startParsingData(result->data);
        else
            failWithCode(FPFeedParserErrorConnectionFailed, format("Synchronous connection failed to URL: %@", m_url));
        return;
    }
    if (request)
        m_urlConnection = net::URLConnection::create(*request, weak_from_this());
    if (!m_urlConnection) {
        failWithCode(FPFeedParserErrorConnectionFailed, format("Asynchronous connection failed to URL: %@", m_url));
        return;
    }
    m_asyncData = Data {};
}

void FPFeedParser::didReceiveResponse(net::URLConnection&, const net::URLResponse&)
{
    m_asyncData = Data {};
}

void FPFeedParser::didReceiveData(net::URLConnection&, const Data& data)
{
    if (!m_asyncData)
        m_asyncData = Data {};
    if (m_asyncData->size() + data.size() > kMaxFeedBytes) {
        // A feed this large is no feed we read; stop the download instead of holding it.
        dropConnection();
        m_asyncData.reset();
        failWithCode(FPFeedParserErrorConnectionFailed, format("Feed larger than %d bytes: %@", static_cast<long long>(kMaxFeedBytes), m_url));
        return;
    }
    m_asyncData->insert(m_asyncData->end(), data.begin(), data.end());
}

void FPFeedParser::didFinishLoading(net::URLConnection&)
{
    // The delegate may drop this parser while it hears about the feed.
    auto keepAlive = shared_from_this();
    Data data = m_asyncData ? std::move(*m_asyncData) : Data {};
    bool hadData = m_asyncData.has_value();
    m_asyncData.reset();
    m_urlConnection.reset();
    if (hadData && !m_stopped)
        startParsingData(data);
}

void FPFeedParser::didFailWithError(net::URLConnection&, const Error& error)
{
    auto keepAlive = shared_from_this();
    m_urlConnection.reset();
    m_asyncData.reset();
    failWithCode(FPFeedParserErrorConnectionFailed, error.localizedDescription());
}

void FPFeedParser::parseData(const Data& data)
{
    reset();
    startParsingData(data);
}

void FPFeedParser::startParsingData(const Data& data)
{
    if (!m_state)
        reset();
    if (m_parsing) {
        // Started again from a callback of the run in progress: the new document is read
        // once that run has returned (the latest restart wins).
        m_restartData = data;
        return;
    }
    if (m_state->xml)
        return;
    auto keepAlive = weak_from_this().lock();
    runDocument(data);
    while (m_restartData) {
        Data next = std::move(*m_restartData);
        m_restartData.reset();
        if (m_stopped)
            break;
        runDocument(next);
    }
}

void FPFeedParser::runDocument(const Data& data)
{
    m_state->info = FPFeedInfo {};

    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = &Private::startDocument;
    sax.endDocument = &Private::endDocument;
    sax.characters = &Private::characters;
    sax.cdataBlock = &Private::cdataBlock;
    sax.startElementNs = &Private::startElement;
    sax.endElementNs = &Private::endElement;
    sax.getEntity = &Private::getEntity;
    sax.serror = &Private::structuredError;
    // No entity declarations are kept, no external subset or entity is resolved: the
    // document's own entities stay undefined, and nothing is loaded from anywhere.

    Private* state = m_state.get();
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, state, nullptr, 0, nullptr);
    if (!context) {
        failWithCode(FPFeedParserErrorFeedParsingError, "The XML parser could not be made");
        return;
    }
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOWARNING);
    state->xml = context;
    m_parsing = true;
    const char* bytes = data.empty() ? "" : reinterpret_cast<const char*>(data.data());
    // Fed in pieces so that an abort from a callback ends the run early.
    constexpr std::size_t kPiece = 64 * 1024;
    std::size_t offset = 0;
    do {
        std::size_t length = std::min(kPiece, data.size() - offset);
        bool last = offset + length >= data.size();
        int result = xmlParseChunk(context, bytes + offset, static_cast<int>(length), last ? 1 : 0);
        offset += length;
        if (result != 0 || state->aborted || state->parsingComplete || context->disableSAX)
            break;
    } while (offset < data.size());
    m_parsing = false;
    // The delegate may have stopped and restarted this parser from a callback.
    state->xml = nullptr;
    // A document type declaration leaves a document shell behind even without a tree.
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
    m_retired.clear();
}

void FPFeedParser::failWithCode(long code, const std::string& description)
{
    Error error(kFPFeedParserErrorDomain, code, Dictionary { { kLocalizedDescriptionKey, description } });
    if (auto delegate = m_delegate.lock(); delegate && delegate->feedParser_didFailWithError)
        delegate->feedParser_didFailWithError(*this, error);
}

void FPFeedParser::stopParsing()
{
    // Stopping twice tells the delegate once (a finish callback may stop again).
    if (m_stopped)
        return;
    auto keepAlive = weak_from_this().lock();
    m_stopped = true;
    dropConnection();
    m_asyncData.reset();
    bool complete = false;
    if (m_state) {
        m_state->aborted = true;
        if (m_state->xml)
            xmlStopParser(m_state->xml);
        complete = m_state->parsingComplete;
    }
    if (!complete) {
        if (auto delegate = m_delegate.lock(); delegate && delegate->feedParserDidFinish)
            delegate->feedParserDidFinish(*this);
    }
}

// ---- XML events ----

void FPFeedParser::Private::startDocument(void* context)
{
    auto* state = static_cast<Private*>(context);
    if (auto delegate = state->owner->m_delegate.lock(); delegate && delegate->feedParserDidStart)
        delegate->feedParserDidStart(*state->owner);
}

void FPFeedParser::Private::endDocument(void* context)
{
    auto* state = static_cast<Private*>(context);
    if (state->aborted || state->errorReported)
        return;
    state->parsingComplete = true;
    if (auto delegate = state->owner->m_delegate.lock(); delegate && delegate->feedParserDidFinish)
        delegate->feedParserDidFinish(*state->owner);
}

void FPFeedParser::Private::characters(void* context, const xmlChar* text, int length)
{
    auto* state = static_cast<Private*>(context);
    state->currentText.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void FPFeedParser::Private::cdataBlock(void* context, const xmlChar* text, int length)
{
    auto* state = static_cast<Private*>(context);
    std::string_view bytes(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    if (text::isValidUTF8(bytes)) {
        state->currentText += bytes;
    } else if (auto latin = encoding::decode(bytes, StringEncoding::ISOLatin1)) {
        state->currentText += latin.value();
    }
}

void FPFeedParser::Private::startElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
    int, const xmlChar**, int attributeCount, int, const xmlChar** attributes)
{
    auto* state = static_cast<Private*>(context);
    FPFeedParser& parser = *state->owner;
    std::string name = qualifiedName(localname, prefix);
    if (state->currentPath.size() > 1)
        state->currentPath += '/';
    state->currentPath += name;

    state->currentElementAttributes.clear();
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + i * 5;
        std::string value(reinterpret_cast<const char*>(attribute[3]), static_cast<std::size_t>(attribute[4] - attribute[3]));
        state->currentElementAttributes[qualifiedName(attribute[0], attribute[1])] = Value(std::move(value));
    }
    state->currentText.clear();

    if (state->feedType == FeedType::Unknown) {
        if (name == "rss")
            state->feedType = FeedType::RSS;
        else if (name == "feed")
            state->feedType = FeedType::Atom;
        return;
    }

    bool opensEntry = (state->feedType == FeedType::RSS && state->currentPath == "/rss/channel/item")
        || (state->feedType == FeedType::Atom && state->currentPath == "/feed/entry");
    if (!opensEntry)
        return;
    if (!state->hasEncounteredItems) {
        state->hasEncounteredItems = true;
        if (parser.m_feedParseType != FeedParseType::ItemsOnly) {
            FPFeedInfo info = state->info.value_or(FPFeedInfo {});
            state->info.reset();
            if (auto delegate = parser.m_delegate.lock(); delegate && delegate->feedParser_didParseFeedInfo)
                delegate->feedParser_didParseFeedInfo(parser, info);
            if (parser.m_feedParseType == FeedParseType::InfoOnly) {
                state->abortParsing();
                return;
            }
        }
    }
    state->item = FPFeedItem {};
}

void FPFeedParser::Private::endElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar*)
{
    auto* state = static_cast<Private*>(context);
    state->elementEnded(qualifiedName(localname, prefix));
}

void FPFeedParser::Private::elementEnded(const std::string& name)
{
    FPFeedParser& parser = *owner;
    const std::string& path = currentPath;
    std::optional<std::string> text;
    if (!currentText.empty())
        text = currentText;
    bool infoRows = parser.m_feedParseType != FeedParseType::ItemsOnly;
    bool matched = false;

    auto setText = [&](std::optional<std::string>& field) {
        matched = true;
        if (text)
            field = text;
    };

    if (feedType == FeedType::RSS) {
        if (item && path == "/rss/channel/item/title")
            setText(item->title);
        else if (item && path == "/rss/channel/item/link")
            setText(item->link);
        else if (item && path == "/rss/channel/item/description")
            setText(item->summary);
        else if (item && path == "/rss/channel/item/content:encoded")
            setText(item->content);
        else if (item && path == "/rss/channel/item/pubDate") {
            matched = true;
            if (text)
                item->date = FPFeedParser::dateFromRFC822String(*text);
        } else if (infoRows && info && path == "/rss/channel/title")
            setText(info->title);
        else if (infoRows && info && path == "/rss/channel/description")
            setText(info->summary);
        else if (infoRows && info && path == "/rss/channel/link")
            setText(info->link);
    } else if (feedType == FeedType::Atom) {
        if (item && path == "/feed/entry/title")
            setText(item->title);
        else if (item && path == "/feed/entry/link") {
            matched = true;
            if (auto link = FPFeedParser::linkFromAtomLinkAttributes(currentElementAttributes))
                item->link = link;
        } else if (item && path == "/feed/entry/summary")
            setText(item->summary);
        else if (item && path == "/feed/entry/content")
            setText(item->content);
        else if (item && path == "/feed/entry/published") {
            matched = true;
            if (text)
                item->date = FPFeedParser::dateFromRFC3339String(*text);
        } else if (infoRows && info && path == "/feed/title")
            setText(info->title);
        else if (infoRows && info && path == "/feed/description")
            setText(info->summary);
        else if (infoRows && info && path == "/feed/link") {
            matched = true;
            if (auto link = FPFeedParser::linkFromAtomLinkAttributes(currentElementAttributes))
                info->link = link;
        }
    }

    if (auto slash = currentPath.rfind('/'); slash != std::string::npos)
        currentPath.erase(slash == 0 ? 1 : slash);

    bool endsEntry = (feedType == FeedType::RSS && name == "item") || (feedType == FeedType::Atom && name == "entry");
    if (!matched && endsEntry && item) {
        if (!item->summary) {
            item->summary = std::move(item->content);
            item->content.reset();
        }
        FPFeedItem finished = std::move(*item);
        item.reset();
        if (auto delegate = parser.m_delegate.lock(); delegate && delegate->feedParser_didParseFeedItem)
            delegate->feedParser_didParseFeedItem(parser, finished);
    }
}

xmlEntityPtr FPFeedParser::Private::getEntity(void*, const xmlChar* name)
{
    // Only the predefined five; a document's own entities are never expanded.
    return xmlGetPredefinedEntity(name);
}

void FPFeedParser::Private::structuredError(void* context, xmlErrorPtr error)
{
    auto* state = static_cast<Private*>(context);
    if (!error || state->errorReported)
        return;
    bool validation = error->domain == XML_FROM_VALID || error->domain == XML_FROM_DTD;
    if (error->level != XML_ERR_FATAL && !(validation && error->level == XML_ERR_ERROR))
        return;
    state->parsingComplete = true;
    if (state->aborted && !validation)
        return;
    state->errorReported = true;
    std::string message = error->message ? text::trimWhitespaceAndNewlines(error->message) : std::string("XML error");
    std::string description = format("%@ (line %d, column %d)", message, error->line, error->int2);
    state->owner->failWithCode(validation ? FPFeedParserErrorFeedValidationError : FPFeedParserErrorFeedParsingError, description);
    if (state->xml)
        xmlStopParser(state->xml);
}

void FPFeedParser::Private::abortParsing()
{
    aborted = true;
    if (xml)
        xmlStopParser(xml);
    if (auto delegate = owner->m_delegate.lock(); delegate && delegate->feedParserDidFinish)
        delegate->feedParserDidFinish(*owner);
}

// ---- Dates and links ----

std::optional<Date> FPFeedParser::dateFromRFC822String(const std::string& text)
{
    // "zzz" reads zone names such as GMT; the "Z" forms read numeric offsets ("+0200").
    static constexpr std::array patterns {
        "EEE, d MMM yy HH:mm:ss zzz", "EEE, d MMM yy HH:mm:ss Z",
        "EEE, d MMM yyyy HH:mm:ss zzz", "EEE, d MMM yyyy HH:mm:ss Z",
        "EEE, d MMM yyyy HH:mm zzz", "EEE, d MMM yyyy HH:mm Z",
    };
    std::string trimmed = text::trimWhitespaceAndNewlines(text);
    for (const char* pattern : patterns) {
        if (auto date = posixFormatter(pattern).dateFromString(trimmed))
            return date;
    }
    return std::nullopt;
}

std::optional<Date> FPFeedParser::dateFromRFC3339String(const std::string& text)
{
    std::string adjusted = text::replaceAll(text::trimWhitespaceAndNewlines(text), "Z", "-0000");
    for (const char* pattern : { "yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZ", "yyyy'-'MM'-'dd'T'HH':'mm':'ss.SSSZZZ" }) {
        if (auto date = posixFormatter(pattern).dateFromString(adjusted))
            return date;
    }
    return std::nullopt;
}

std::optional<std::string> FPFeedParser::linkFromAtomLinkAttributes(const Dictionary& attributes)
{
    auto rel = attributes.find("rel");
    if (rel == attributes.end() || !rel->second.isString() || rel->second.asString() != "alternate")
        return std::nullopt;
    auto href = attributes.find("href");
    if (href == attributes.end() || !href->second.isString())
        return std::nullopt;
    return href->second.asString();
}
