#include "utilities/FlattenHTML.h"

#include "platform/foundation/Scanner.h"

std::string flattenHTML(std::string_view html)
{
    // The scanner skips white space and line breaks before each scan, which is what drops
    // the blanks at the start and right after each tag.
    platform::Scanner scanner(html);
    std::string result;
    result.reserve(html.size());
    while (!scanner.isAtEnd()) {
        std::string text;
        if (scanner.scanUpToString("<", &text))
            result += text;
        scanner.scanUpToString(">");
        if (!scanner.isAtEnd())
            scanner.setScanLocation(scanner.scanLocation() + 1);
    }
    return result;
}
