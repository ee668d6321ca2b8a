// The feed parser: an asynchronous or synchronous load of the feed, then one run of
// libxml2's event parser over the bytes. The events walk a path of element names
// ("/rss/channel/item/title"); the end of an element decides by its path which field its
// text fills. An element's text includes the text of the elements inside it, and links
// are made absolute where they stand. Entries reach the delegate as soon as they end.

#include "browser/FPFeedParser.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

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

// The form nearly every feed writes, "Tue, 10 Jun 2003 09:41:01 +0200" (or "GMT", or no
// seconds), read by hand: a formatter takes microseconds a try and a feed has many dates.
// Only what the formatters read the same way is taken here: a four-digit year from 1900, a
// day the month has, a numeric offset or GMT; the weekday must be a weekday's name but, as
// with them, need not be the date's. Anything else is left to the formatters.
std::optional<Date> commonRFC822Date(std::string_view text)
{
    static constexpr std::string_view kWeekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr std::string_view kMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::size_t at = 0;
    auto literal = [&](std::string_view expected) {
        if (text.substr(at, expected.size()) != expected)
            return false;
        at += expected.size();
        return true;
    };
    auto digits = [&](std::size_t least, std::size_t most, int& value) {
        std::size_t count = 0;
        value = 0;
        while (count < most && at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            ++count;
        }
        return count >= least;
    };
    auto oneOf = [&](const std::string_view* names, int count, int& index) {
        for (index = 0; index < count; ++index) {
            if (literal(names[index]))
                return true;
        }
        return false;
    };
    int weekday = 0, day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!oneOf(kWeekdays, 7, weekday) || !literal(", ") || !digits(1, 2, day) || !literal(" ") || !oneOf(kMonths, 12, month)
        || !literal(" ") || !digits(4, 4, year) || !literal(" ") || !digits(2, 2, hour) || !literal(":") || !digits(2, 2, minute))
        return std::nullopt;
    if (at < text.size() && text[at] == ':' && (++at, !digits(2, 2, second)))
        return std::nullopt;
    if (!literal(" "))
        return std::nullopt;
    int offsetMinutes = 0;
    if (!literal("GMT")) {
        const char sign = at < text.size() ? text[at++] : 0;
        int hours = 0, minutes = 0;
        if ((sign != '+' && sign != '-') || !digits(2, 2, hours) || !digits(2, 2, minutes) || hours > 14 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    if (at != text.size() || year < 1900 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Days since 1970-01-01 of a date in the Gregorian calendar.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kMonthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (day < 1 || day > kMonthDays[month] + (month == 1 && leap))
        return std::nullopt;
    const int y = year - (month < 2);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month < 2 ? 10 : -2)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = std::int64_t(era) * 146097 + dayOfEra - 719468;
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - std::int64_t(offsetMinutes) * 60;
    return Date { double(seconds) };
}

// Making a formatter costs far more than reading one date with it, and a feed has many
// dates: each reading keeps its formatters, one set per thread.
std::vector<DateFormatter> posixFormatters(std::initializer_list<const char*> patterns)
{
    std::vector<DateFormatter> formatters;
    for (const char* pattern : patterns)
        formatters.push_back(posixFormatter(pattern));
    return formatters;
}

// Bytes that should be text: UTF-8 when they are, else ISO Latin-1, as CDATA is read.
std::optional<std::string> textFromBytes(std::string_view bytes)
{
    if (text::isValidUTF8(bytes))
        return std::string(bytes);
    if (auto latin = encoding::decode(bytes, StringEncoding::ISOLatin1))
        return latin.value();
    return std::nullopt;
}

// Atom's base64 text mode: the text is the encoded bytes, broken over lines at will.
std::optional<std::string> decodedBase64Text(std::string_view encoded)
{
    std::string compact;
    for (char c : encoded) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact += c;
    }
    auto bytes = base64Decode(compact);
    if (!bytes)
        return std::nullopt;
    return textFromBytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// A link as the feed gives it, made absolute against the base in effect where it stands.
// A link that cannot be resolved is kept as written.
// Feeds write links as the web does (raw UTF-8, spaces, brackets): they are escaped as a
// browser escapes them.
std::string resolvedLink(const std::string& link, const std::string& base)
{
    std::string trimmed = text::trimWhitespaceAndNewlines(link);
    auto baseURL = net::URL::parse(base);
    auto resolved = baseURL ? net::parseWebAddress(trimmed, *baseURL) : net::parseWebAddress(trimmed);
    return resolved ? resolved->absoluteString() : link;
}

bool startsWithByteOrderMark(const Data& data)
{
    auto at = [&](std::size_t i) { return data.size() > i ? data[i] : 0; };
    return (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) || (at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE);
}

bool startsWithUTF8Mark(const Data& data)
{
    return data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

// The encoding the XML declaration at the start of the bytes names, in lower case; nothing
// when there is no declaration or it names none.
std::optional<std::string> declaredEncoding(std::string_view bytes)
{
    if (!bytes.starts_with("<?xml"))
        return std::nullopt;
    std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return std::nullopt;
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return text::toLowerASCII(declaration.substr(at + 1, end - at - 1));
}

// The bytes the XML parser reads and how it must take their encoding. A byte-order mark
// says how the bytes are encoded; a declaration that says otherwise was written by hand
// or by a tool that re-encoded the file and left it as it was. A UTF-8 mark in front of
// bytes that are no UTF-8 is the mistake instead (a tool added it to a file it never
// re-encoded): the mark goes, and the declaration tells the encoding, or, where it names
// none or UTF-8 itself, ISO Latin-1 does, as for CDATA.
struct FeedBytes {
    Data bytes;
    bool ignoreDeclaration { false };
};

FeedBytes feedBytes(const Data& data)
{
    if (!startsWithUTF8Mark(data))
        return { data, startsWithByteOrderMark(data) };
    std::string_view rest(reinterpret_cast<const char*>(data.data()) + 3, data.size() - 3);
    if (text::isValidUTF8(rest))
        return { data, true };
    const auto declared = declaredEncoding(rest);
    if (declared && *declared != "utf-8" && *declared != "utf8")
        return { Data(data.begin() + 3, data.end()), false };
    auto latin = encoding::decode(rest, StringEncoding::ISOLatin1);
    if (!latin.ok())
        return { Data(data.begin() + 3, data.end()), false };
    return { Data(latin.value().begin(), latin.value().end()), true };
}

// Atom 1.0 carries a content of any other media type than text and XML as base64.
bool isBase64MediaType(const std::string& type)
{
    const std::string lower = text::toLowerASCII(type);
    if (lower.find('/') == std::string::npos || lower.starts_with("text/"))
        return false;
    return !lower.ends_with("/xml") && !lower.ends_with("+xml") && lower.find("/xml-") == std::string::npos;
}

// The elements of XHTML that begin a line of their own.
bool isXHTMLBlock(std::string_view name)
{
    static const std::set<std::string, std::less<>> blocks { "address", "article", "aside", "blockquote", "dd", "div", "dl", "dt",
        "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "ol", "p", "pre", "section", "table",
        "tr", "ul" };
    return blocks.contains(name);
}
}

// The state of one document run; it lives from parse() to the next reset.
struct FPFeedParser::Private {
    // One open element: where its text begins in currentText, its attributes, and the
    // base address its links are read against.
    struct OpenElement {
        std::size_t textStart { 0 };
        Dictionary attributes;
        std::string base;
    };

    FeedType feedType { FeedType::Unknown };
    std::string currentPath { "/" };
    // The character data of all open elements, outermost first: an element's text is
    // everything from its start, so text inside inline markup belongs to it too.
    std::string currentText;
    std::vector<OpenElement> openElements;
    Dictionary currentElementAttributes;
    // The names of the entities the document declares (never expanded), and the HTML
    // character entities it used without declaring them.
    std::set<std::string> declaredEntities;
    struct HTMLEntity {
        std::string character;
        xmlEntity inText {};
        xmlEntity inAttribute {};
    };
    std::map<std::string, HTMLEntity> htmlEntities;
    // What every parameter entity reference stands for: an external one that is never read.
    xmlEntity unreadParameterEntity {};
    std::optional<FPFeedItem> item;
    std::optional<FPFeedInfo> info;
    bool aborted { false };
    bool parsingComplete { false };
    bool hasEncounteredItems { false };
    bool errorReported { false };
    bool finishReported { false };
    xmlParserCtxtPtr xml { nullptr };
    FPFeedParser* owner { nullptr };

    static void startDocument(void* context);
    static void endDocument(void* context);
    static void characters(void* context, const xmlChar* text, int length);
    static void cdataBlock(void* context, const xmlChar* text, int length);
    static void startElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
        const xmlChar** namespaces, int attributeCount, int defaulted, const xmlChar** attributes);
    static void endElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    static xmlEntityPtr getEntity(void* context, const xmlChar* name);
    static xmlEntityPtr getParameterEntity(void* context, const xmlChar* name);
    static void entityDecl(
        void* context, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId, xmlChar* content);
    static void structuredError(void* context, xmlErrorPtr error);

    void elementEnded(const std::string& name);
    // Fills the field the ending element's path names; false when no field has that path.
    bool fillFieldOfPath(const OpenElement& element);
    std::optional<std::string> elementText(const OpenElement& element) const;
    std::string attributeValue(std::string_view raw) const;
    bool insideContainer() const;
    // XHTML content is read as text whose paragraphs, list items and line breaks begin
    // lines of their own.
    void breakXHTMLLine(const std::string& localName);
    // Set at the end of an XHTML block: the next text begins a new line.
    bool lineBreakDue { false };
    void abortParsing();
};

std::shared_ptr<FPFeedParser> FPFeedParser::initWithFeedURL(const std::string& url)
{
    std::shared_ptr<FPFeedParser> parser(new FPFeedParser);
    parser->m_url = text::replaceAll(url, "feed://", "http://");
    return parser;
}

FPFeedParser::~FPFeedParser() = default;

void FPFeedParser::reset()
{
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
    m_download.reset();
}

std::optional<net::URLRequest> FPFeedParser::feedRequest() const
{
    auto address = net::parseWebAddress(m_url);
    if (!address)
        return std::nullopt;
    net::URLRequest request(*address, net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kRequestTimeout);
    // The field's name is written with an underscore; servers have always seen it so.
    request.setValueForHTTPHeaderField("Lumorande iPad", "User_Agent");
    request.setMaximumBodyLength(kMaxFeedBytes);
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
    std::weak_ptr<FPFeedParser> weak = weak_from_this();
    if (request) {
        m_download = BodyDownload::fetch(*request, kMaxFeedBytes, [weak](BodyDownload::Answer& answer) {
            if (auto self = weak.lock())
                self->loadEnded(answer);
        });
    }
    if (!m_download)
        failWithCode(FPFeedParserErrorConnectionFailed, format("Asynchronous connection failed to URL: %@", m_url));
}

void FPFeedParser::loadEnded(BodyDownload::Answer& answer)
{
    // The delegate may drop this parser while it hears about the feed.
    auto keepAlive = shared_from_this();
    m_download.reset();
    if (answer.error)
        failWithCode(FPFeedParserErrorConnectionFailed, answer.error->localizedDescription());
    else if (!m_stopped)
        startParsingData(answer.body);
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
    sax.getParameterEntity = &Private::getParameterEntity;
    sax.entityDecl = &Private::entityDecl;
    sax.serror = &Private::structuredError;
    // No entity declarations are kept, no external subset or entity is resolved: the
    // document's own entities stay undefined, and nothing is loaded from anywhere. A
    // parameter entity the document type refers to (an entity set such as HTML's Latin-1
    // characters) stands for nothing; the document is read with HTML's character entities
    // as any other.

    Private* state = m_state.get();
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, state, nullptr, 0, nullptr);
    if (!context) {
        failWithCode(FPFeedParserErrorFeedParsingError, "The XML parser could not be made");
        return;
    }
    const FeedBytes feed = feedBytes(data);
    int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
    if (feed.ignoreDeclaration)
        options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(context, options);
    state->xml = context;
    m_parsing = true;
    const Data& read = feed.bytes;
    const char* bytes = read.empty() ? "" : reinterpret_cast<const char*>(read.data());
    // Fed in pieces so that an abort from a callback ends the run early.
    constexpr std::size_t kPiece = 64 * 1024;
    std::size_t offset = 0;
    do {
        std::size_t length = std::min(kPiece, read.size() - offset);
        bool last = offset + length >= read.size();
        int result = xmlParseChunk(context, bytes + offset, static_cast<int>(length), last ? 1 : 0);
        offset += length;
        if (result != 0 || state->aborted || state->parsingComplete || context->disableSAX)
            break;
    } while (offset < read.size());
    m_parsing = false;
    // The delegate may have stopped and restarted this parser from a callback.
    state->xml = nullptr;
    // Every run that was not ended by the delegate or an abort tells how it ended, even
    // when the XML parser gave up without saying why.
    if (!state->aborted && !state->finishReported && !state->errorReported && !m_stopped) {
        state->errorReported = true;
        const xmlError* last = xmlCtxtGetLastError(context);
        std::string message = last && last->message ? text::trimWhitespaceAndNewlines(last->message) : std::string("The feed ended early");
        failWithCode(FPFeedParserErrorFeedParsingError, message);
    }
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
    state->finishReported = true;
    if (auto delegate = state->owner->m_delegate.lock(); delegate && delegate->feedParserDidFinish)
        delegate->feedParserDidFinish(*state->owner);
}

void FPFeedParser::Private::characters(void* context, const xmlChar* text, int length)
{
    auto* state = static_cast<Private*>(context);
    std::string_view chunk(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    // Text after the end of an XHTML block begins a line of its own.
    if (state->lineBreakDue && chunk.find_first_not_of(" \t\r\n") != std::string_view::npos)
        state->breakXHTMLLine({});
    state->currentText.append(chunk);
}

void FPFeedParser::Private::cdataBlock(void* context, const xmlChar* text, int length)
{
    auto* state = static_cast<Private*>(context);
    if (auto decoded = textFromBytes(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length))))
        state->currentText += *decoded;
}

void FPFeedParser::Private::startElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
    const xmlChar**, int attributeCount, int, const xmlChar** attributes)
{
    auto* state = static_cast<Private*>(context);
    FPFeedParser& parser = *state->owner;
    std::string name = qualifiedName(localname, prefix);
    if (state->currentPath.size() > 1)
        state->currentPath += '/';
    state->currentPath += name;

    OpenElement element;
    element.textStart = state->currentText.size();
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + i * 5;
        std::string_view raw(reinterpret_cast<const char*>(attribute[3]), static_cast<std::size_t>(attribute[4] - attribute[3]));
        element.attributes[qualifiedName(attribute[0], attribute[1])] = Value(state->attributeValue(raw));
    }
    // Links are read against the nearest xml:base, itself read against the one around it;
    // without any, against the feed's own address.
    element.base = state->openElements.empty() ? parser.m_url : state->openElements.back().base;
    if (auto base = element.attributes.find("xml:base"); base != element.attributes.end() && base->second.isString())
        element.base = resolvedLink(base->second.asString(), element.base);
    state->openElements.push_back(std::move(element));
    state->breakXHTMLLine(std::string(reinterpret_cast<const char*>(localname)));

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
    if (state->openElements.empty())
        return;
    state->lineBreakDue = isXHTMLBlock(reinterpret_cast<const char*>(localname));
    state->elementEnded(qualifiedName(localname, prefix));
    // The element's text stays in currentText as part of the text of the element around it,
    // unless that one is a container whose text is never read.
    std::size_t textStart = state->openElements.back().textStart;
    state->openElements.pop_back();
    if (state->openElements.empty() || state->insideContainer())
        state->currentText.resize(textStart);
}

void FPFeedParser::Private::breakXHTMLLine(const std::string& localName)
{
    const bool due = std::exchange(lineBreakDue, false);
    if (feedType != FeedType::Atom || openElements.size() < 2)
        return;
    // The element whose type says its content is XHTML, around this one.
    const OpenElement* root = nullptr;
    for (std::size_t i = openElements.size() - 1; i-- > 0;) {
        auto type = openElements[i].attributes.find("type");
        if (type != openElements[i].attributes.end() && type->second.isString() && type->second.asString() == "xhtml") {
            root = &openElements[i];
            break;
        }
    }
    if (!root)
        return;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (localName == "br") {
        while (currentText.size() > root->textStart && (currentText.back() == ' ' || currentText.back() == '\t'))
            currentText.pop_back();
        currentText += '\n';
        return;
    }
    if (!isXHTMLBlock(localName) && !due)
        return;
    // The markup's own indentation between blocks is no text.
    while (currentText.size() > root->textStart && isSpace(currentText.back()))
        currentText.pop_back();
    if (currentText.size() > root->textStart)
        currentText += '\n';
}

bool FPFeedParser::Private::insideContainer() const
{
    static const std::set<std::string, std::less<>> containers { "/", "/rss", "/rss/channel", "/rss/channel/item", "/feed", "/feed/entry" };
    return feedType == FeedType::Unknown || containers.contains(currentPath);
}

std::optional<std::string> FPFeedParser::Private::elementText(const OpenElement& element) const
{
    std::optional<std::string> text;
    if (element.textStart < currentText.size())
        text = currentText.substr(element.textStart);
    if (!text || feedType != FeedType::Atom)
        return text;
    // Atom 0.3 says so with its mode; Atom 1.0 with a media type that is neither text nor XML.
    auto mode = element.attributes.find("mode");
    auto type = element.attributes.find("type");
    const bool base64 = (mode != element.attributes.end() && mode->second.isString() && mode->second.asString() == "base64")
        || (type != element.attributes.end() && type->second.isString() && isBase64MediaType(type->second.asString()));
    if (base64) {
        if (auto decoded = decodedBase64Text(*text))
            return decoded->empty() ? std::nullopt : decoded;
    }
    return text;
}

void FPFeedParser::Private::elementEnded(const std::string& name)
{
    FPFeedParser& parser = *owner;
    bool matched = fillFieldOfPath(openElements.back());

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

bool FPFeedParser::Private::fillFieldOfPath(const OpenElement& element)
{
    const std::string& path = currentPath;
    currentElementAttributes = element.attributes;
    std::optional<std::string> text = elementText(element);
    bool infoRows = owner->m_feedParseType != FeedParseType::ItemsOnly;
    bool matched = false;

    auto setText = [&](std::optional<std::string>& field) {
        matched = true;
        if (text)
            field = text;
    };
    auto setLinkText = [&](std::optional<std::string>& field) {
        matched = true;
        if (text)
            field = resolvedLink(*text, element.base);
    };
    auto setLinkFromAttributes = [&](std::optional<std::string>& field) {
        matched = true;
        if (auto link = FPFeedParser::linkFromAtomLinkAttributes(currentElementAttributes))
            field = resolvedLink(*link, element.base);
    };

    if (feedType == FeedType::RSS) {
        if (item && path == "/rss/channel/item/title")
            setText(item->title);
        else if (item && path == "/rss/channel/item/link")
            setLinkText(item->link);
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
            setLinkText(info->link);
    } else if (feedType == FeedType::Atom) {
        if (item && path == "/feed/entry/title")
            setText(item->title);
        else if (item && path == "/feed/entry/link")
            setLinkFromAttributes(item->link);
        else if (item && path == "/feed/entry/summary")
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
        else if (infoRows && info && path == "/feed/link")
            setLinkFromAttributes(info->link);
    }
    return matched;
}

xmlEntityPtr FPFeedParser::Private::getEntity(void* context, const xmlChar* name)
{
    auto* state = static_cast<Private*>(context);
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name))
        return predefined;
    // A document's own entities are never expanded. Published feeds use HTML's character
    // entities ("&eacute;", "&nbsp;") without declaring them; each stands for its one
    // character.
    std::string key(reinterpret_cast<const char*>(name));
    if (state->declaredEntities.contains(key))
        return nullptr;
    auto known = state->htmlEntities.find(key);
    if (known == state->htmlEntities.end()) {
        const htmlEntityDesc* html = htmlEntityLookup(name);
        if (!html)
            return nullptr;
        known = state->htmlEntities.try_emplace(key).first;
        HTMLEntity& entity = known->second;
        text::appendUTF8(entity.character, static_cast<char32_t>(html->value));
        for (xmlEntity* declaration : { &entity.inText, &entity.inAttribute }) {
            declaration->type = XML_ENTITY_DECL;
            declaration->name = reinterpret_cast<const xmlChar*>(known->first.c_str());
            declaration->content = reinterpret_cast<xmlChar*>(entity.character.data());
            declaration->length = static_cast<int>(entity.character.size());
        }
        // In text, a predefined entity is handed over as its content. In an attribute value
        // only the first byte of such content is kept, so there the entity is one of the
        // document's kind, which the value keeps as its reference for startElement to read.
        entity.inText.etype = XML_INTERNAL_PREDEFINED_ENTITY;
        entity.inAttribute.etype = XML_INTERNAL_GENERAL_ENTITY;
    }
    bool inAttribute = state->xml && state->xml->instate == XML_PARSER_ATTRIBUTE_VALUE;
    return inAttribute ? &known->second.inAttribute : &known->second.inText;
}

xmlEntityPtr FPFeedParser::Private::getParameterEntity(void* context, const xmlChar* name)
{
    auto* state = static_cast<Private*>(context);
    // Neither fetched nor expanded, whatever the document declares: the parser does not
    // load an external parameter entity it is not validating against.
    xmlEntity& entity = state->unreadParameterEntity;
    entity.type = XML_ENTITY_DECL;
    entity.etype = XML_EXTERNAL_PARAMETER_ENTITY;
    entity.name = name;
    return &entity;
}

std::string FPFeedParser::Private::attributeValue(std::string_view raw) const
{
    // Without entity substitution the XML parser writes an ampersand in an attribute value
    // as "&#38;" and keeps the references to entities that are not predefined; a literal
    // ampersand cannot occur in a value, so both are read back exactly.
    if (raw.find('&') == std::string_view::npos)
        return std::string(raw);
    std::string value;
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t amp = raw.find('&', at);
        value += raw.substr(at, amp - at);
        if (amp == std::string_view::npos)
            break;
        std::size_t semicolon = raw.find(';', amp);
        std::string_view name = semicolon == std::string_view::npos ? std::string_view {} : raw.substr(amp + 1, semicolon - amp - 1);
        if (name == "#38") {
            value += '&';
        } else if (auto entity = htmlEntities.find(std::string(name)); !name.empty() && entity != htmlEntities.end()) {
            value += entity->second.character;
        } else {
            value += '&';
            at = amp + 1;
            continue;
        }
        at = semicolon + 1;
    }
    return value;
}

void FPFeedParser::Private::entityDecl(void* context, const xmlChar* name, int type, const xmlChar*, const xmlChar*, xmlChar*)
{
    // Remembered only so that such a name is never read as an HTML character; parameter
    // entities have names of their own.
    if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY)
        return;
    static_cast<Private*>(context)->declaredEntities.insert(reinterpret_cast<const char*>(name));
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
    thread_local const std::vector<DateFormatter> formatters = posixFormatters({
        "EEE, d MMM yy HH:mm:ss zzz",
        "EEE, d MMM yy HH:mm:ss Z",
        "EEE, d MMM yyyy HH:mm:ss zzz",
        "EEE, d MMM yyyy HH:mm:ss Z",
        "EEE, d MMM yyyy HH:mm zzz",
        "EEE, d MMM yyyy HH:mm Z",
    });
    std::string trimmed = text::trimWhitespaceAndNewlines(text);
    if (auto date = commonRFC822Date(trimmed))
        return date;
    for (const DateFormatter& formatter : formatters) {
        if (auto date = formatter.dateFromString(trimmed))
            return date;
    }
    return std::nullopt;
}

std::optional<Date> FPFeedParser::dateFromRFC3339String(const std::string& text)
{
    std::string adjusted = text::replaceAll(text::trimWhitespaceAndNewlines(text), "Z", "-0000");
    thread_local const std::vector<DateFormatter> formatters
        = posixFormatters({ "yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZ", "yyyy'-'MM'-'dd'T'HH':'mm':'ss.SSSZZZ" });
    for (const DateFormatter& formatter : formatters) {
        if (auto date = formatter.dateFromString(adjusted))
            return date;
    }
    return std::nullopt;
}

std::optional<std::string> FPFeedParser::linkFromAtomLinkAttributes(const Dictionary& attributes)
{
    // A link without a relation is an alternate one (RFC 4287, 4.2.7.2).
    auto rel = attributes.find("rel");
    if (rel != attributes.end() && (!rel->second.isString() || rel->second.asString() != "alternate"))
        return std::nullopt;
    auto href = attributes.find("href");
    if (href == attributes.end() || !href->second.isString())
        return std::nullopt;
    return href->second.asString();
}
