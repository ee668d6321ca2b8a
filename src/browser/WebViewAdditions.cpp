/*
 * Turns outside text into script string literals, reads the leading integer of a page's answer,
 * and drives the page's highlight functions by sending scripts to a web view. The highlight call
 * quotes its search text through scriptStringLiteral and reads the count back through
 * integerValue.
 */
#include "browser/WebViewAdditions.h"

#include "platform/ui/WebView.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace browser {

std::string scriptStringLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '<':
            out += "\\u003c";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line inside a script.
        if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    out += '"';
    return out;
}

int integerValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    // Reading stops at the first non-digit, so " 42px" reads as 42. Once the value passes INT_MAX
    // it is held there, and a leading minus then gives -INT_MAX.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            value = INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

void highlightAllOccurencesOfString(platform::WebView& webView, std::string_view text, std::function<void(int)> count)
{
    webView.evaluateJavaScript_completionHandler("MyApp_HighlightAllOccurencesOfString(" + scriptStringLiteral(text) + ")", {});
    // Scripts run in the order they are sent: the count is asked after the marking.
    if (count) {
        webView.evaluateJavaScript_completionHandler(
            "MyApp_SearchResultCount", [count = std::move(count)](const std::string& answer) { count(integerValue(answer)); });
    }
}

void removeAllHighlights(platform::WebView& webView)
{
    webView.evaluateJavaScript_completionHandler("MyApp_RemoveAllHighlights()", {});
}

}
