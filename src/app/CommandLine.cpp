/*
 * Turns the argument list into a CommandLine in one pass from left to right. Options that take a
 * value consume the next argument, and the first bad or unknown option ends the parse with an
 * error. uriForArgument uses GIO to turn a command-line path or address into a URI.
 */
#include "app/CommandLine.h"

#include <gio/gio.h>

#include <cstdlib>

namespace app {

const char* CommandLine::usage()
{
    return "usage: tellora [--headless] [--exit-after SECONDS] [--home DIR] [--idiom tablet|phone] [--set KEY=VALUE]... [URL|FILE]...\n"
           "       tellora --desktop-entry\n";
}

platform::Result<CommandLine> CommandLine::parse(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Advancing i consumes the value, so it is never read again as an option; the result is
        // nullopt when the option is the last argument.
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            line.showHelp = true;
        } else if (argument == "--desktop-entry") {
            line.printDesktopEntry = true;
        } else if (argument == "--exit-after") {
            auto value = next();
            char* end = nullptr;
            double seconds = value ? std::strtod(value->c_str(), &end) : -1;
            // The whole value must be a number of zero or more: "5" gives 5, while "5s" leaves end
            // at 's' and "-1" is negative, so both fail.
            if (!value || *end != '\0' || seconds < 0)
                return platform::Error::withDescription("--exit-after needs a number of seconds");
            line.exitAfterSeconds = seconds;
        } else if (argument == "--home") {
            auto value = next();
            if (!value || value->empty())
                return platform::Error::withDescription("--home needs a folder");
            line.home = *value;
        } else if (argument == "--idiom") {
            auto value = next();
            if (!value || (*value != "tablet" && *value != "phone"))
                return platform::Error::withDescription("--idiom is tablet or phone");
            line.idiom = *value;
        } else if (argument == "--set") {
            auto value = next();
            std::size_t equals = value ? value->find('=') : std::string::npos;
            // The split is at the first '=': "a=b=c" gives key "a" and value "b=c", "a=" gives an
            // empty value, and "=b" fails for its empty key.
            if (equals == std::string::npos || equals == 0)
                return platform::Error::withDescription("--set needs KEY=VALUE");
            line.settings.emplace_back(value->substr(0, equals), value->substr(equals + 1));
        } else if (!argument.empty() && argument.front() != '-') {
            line.open.push_back(argument);
        } else {
            return platform::Error::withDescription("unknown option " + argument);
        }
    }
    return line;
}

std::string uriForArgument(const std::string& argument)
{
    GFile* file = g_file_new_for_commandline_arg(argument.c_str());
    char* uri = g_file_get_uri(file);
    // When GIO gives no URI, the argument is kept as given; the URI string and the GFile are both
    // released before returning.
    std::string result = uri ? uri : argument;
    g_free(uri);
    g_object_unref(file);
    return result;
}
}
