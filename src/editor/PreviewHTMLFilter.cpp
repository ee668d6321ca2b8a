#include "editor/PreviewHTMLFilter.h"

#include "utilities/HTMLText.h"

#include "platform/foundation/Text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <vector>

namespace {

bool isVoidElement(std::string_view name)
{
    for (std::string_view known :
        { "img", "br", "hr", "input", "meta", "link", "area", "base", "col", "param", "embed", "source", "wbr" }) {
        if (name == known)
            return true;
    }
    return false;
}

const xmlChar* attribute(const xmlChar** attributes, std::string_view name)
{
    for (const xmlChar** at = attributes; at && *at; at += 2) {
        if (reinterpret_cast<const char*>(at[0]) == name)
            return at[1] ? at[1] : reinterpret_cast<const xmlChar*>("");
    }
    return nullptr;
}

std::string_view view(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Writes the parser's events back out as HTML. The frame the page is parsed in (html,
// head, body) is the parser's own and is not written.
class FilteringWriter {
public:
    explicit FilteringWriter(std::string& out) : m_out(out) { }

    void start(std::string_view name, const xmlChar** attributes)
    {
        if (name == "html" || name == "head" || name == "body") {
            m_open.push_back(Open::Frame);
            return;
        }
        if (name == "img") {
            const xmlChar* source = attribute(attributes, "src");
            if (!source || !isWebOrDocumentAddress(view(source))) {
                m_out += escapeHTMLText(view(attribute(attributes, "alt")));
                m_open.push_back(Open::Dropped);
                return;
            }
        }
        if (name == "a") {
            const xmlChar* target = attribute(attributes, "href");
            if (target && !isWebOrDocumentAddress(view(target))) {
                m_open.push_back(Open::Dropped);
                return;
            }
        }
        m_out += '<';
        m_out += name;
        for (const xmlChar** at = attributes; at && *at; at += 2) {
            m_out += ' ';
            m_out += view(at[0]);
            m_out += "=\"";
            m_out += escapeHTMLText(view(at[1]));
            m_out += '"';
        }
        m_out += isVoidElement(name) ? " />" : ">";
        m_open.push_back(isVoidElement(name) ? Open::Void : Open::Written);
    }

    void end(std::string_view name)
    {
        if (m_open.empty())
            return;
        const Open open = m_open.back();
        m_open.pop_back();
        if (open != Open::Written)
            return;
        m_out += "</";
        m_out += name;
        m_out += '>';
    }

    void text(std::string_view characters) { m_out += escapeHTMLText(characters); }

private:
    enum class Open { Written, Void, Dropped, Frame };
    std::string& m_out;
    std::vector<Open> m_open;
};

void startElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    static_cast<FilteringWriter*>(context)->start(view(name), attributes);
}

void endElement(void* context, const xmlChar* name)
{
    static_cast<FilteringWriter*>(context)->end(view(name));
}

void characters(void* context, const xmlChar* text, int length)
{
    static_cast<FilteringWriter*>(context)->text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

void ignoreMessage(void*, const char*, ...)
{
}

}

bool isWebOrDocumentAddress(std::string_view address)
{
    // As a browser reads an address: tabs and line breaks anywhere go, and so do controls
    // and spaces around it.
    std::string plain;
    plain.reserve(address.size());
    for (char c : address) {
        if (c != '\t' && c != '\n' && c != '\r')
            plain += c;
    }
    std::size_t first = 0;
    while (first < plain.size() && static_cast<unsigned char>(plain[first]) <= ' ')
        ++first;
    std::size_t last = plain.size();
    while (last > first && static_cast<unsigned char>(plain[last - 1]) <= ' ')
        --last;
    const std::string trimmed = platform::text::toLowerASCII(std::string_view(plain).substr(first, last - first));
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://"))
        return true;
    // Another host ("//host", which a browser also reads with backslashes) is not the
    // document's own.
    if (trimmed.starts_with("//") || trimmed.starts_with("\\") || trimmed.starts_with("/\\"))
        return false;
    // A colon before the path, query or fragment starts names a scheme.
    return trimmed.substr(0, trimmed.find_first_of("/?#")).find(':') == std::string::npos;
}

void appendFilteredPreviewHTML(std::string_view html, std::string& out)
{
    if (html.empty() || !platform::text::isValidUTF8(html) || html.size() > static_cast<std::size_t>(INT_MAX))
        return;
    // Once for the process, before any thread parses.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    FilteringWriter writer(out);
    htmlSAXHandler handler {};
    handler.startElement = startElement;
    handler.endElement = endElement;
    handler.characters = characters;
    handler.ignorableWhitespace = characters;
    handler.cdataBlock = characters;
    handler.warning = ignoreMessage;
    handler.error = ignoreMessage;
    handler.fatalError = ignoreMessage;
    // A push parser takes the page's frame and the renderer's HTML in turn, so the HTML is
    // parsed as a body's content without being copied into a page first.
    htmlParserCtxtPtr parser = htmlCreatePushParserCtxt(&handler, &writer, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (!parser)
        return;
    htmlCtxtUseOptions(parser, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    static constexpr std::string_view kFrameStart = "<html><body>";
    static constexpr std::string_view kFrameEnd = "</body></html>";
    htmlParseChunk(parser, kFrameStart.data(), static_cast<int>(kFrameStart.size()), 0);
    htmlParseChunk(parser, html.data(), static_cast<int>(html.size()), 0);
    htmlParseChunk(parser, kFrameEnd.data(), static_cast<int>(kFrameEnd.size()), 1);
    htmlFreeParserCtxt(parser);
}
