/*
 * Reads the configuration block from a stream, then splits it into key and value pairs for a
 * caller's callback; readConfigurationLines runs first and its result goes to
 * forEachConfigurationLine.
 */
#include "speechservice/ConfigurationLines.h"

namespace speechservice {

namespace {

constexpr std::size_t kMostBytes = 64 * 1024;

}

std::string readConfigurationLines(std::FILE* input)
{
    std::string lines;
    char buffer[4096];
    // A line longer than the 4095 characters fgets can hold comes in pieces, each appended in
    // turn; only a piece that is a bare newline ends the block.
    while (std::fgets(buffer, sizeof buffer, input)) {
        std::string_view line(buffer);
        lines += line;
        // The size check runs after appending, so the result can pass 64 KiB by up to one piece.
        if (line == "\n" || lines.size() > kMostBytes)
            break;
    }
    return lines;
}

platform::Result<void> forEachConfigurationLine(
    std::string_view lines, const std::function<void(std::string_view key, std::string value)>& take)
{
    while (!lines.empty()) {
        std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        // A last line with no newline is still handled, and the loop then ends.
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (line.empty())
            break;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return platform::Error::withDescription("malformed configuration line");
        // The split is at the first "=", so a value may itself hold "=" characters.
        take(line.substr(0, equals), std::string(line.substr(equals + 1)));
    }
    return platform::Ok {};
}

}
