/*
 * Builds the text of a desktop entry for the executable. registeredSchemes gathers scheme names in
 * order: the bundle's declared CFBundleURLSchemes, then the hand-over scheme, then the cloud
 * store's return scheme when an application key is set. Malformed or repeated names are dropped.
 * desktopEntry lists each scheme as an x-scheme-handler type, adds the document types, and quotes
 * the executable for the Exec line.
 */
#include "app/DesktopEntry.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

// The scheme other programs hand pages over by ("tellora4s://example.com").
constexpr const char* kHandOverScheme = "tellora4s";
// The cloud store sends a linked account back to "cs-" and the application key.
constexpr const char* kCloudStoreReturnPrefix = "cs-";
constexpr const char* kCloudStoreKeySetting = "cloudstore.app_key";

// These are appended to MimeType after the scheme handlers.
const char* const kDocumentTypes[] = { "text/plain", "text/html", "text/markdown", "text/x-markdown" };

// A value for the Exec key: quoted, with the characters quoting keeps special escaped.
std::string execArgument(const std::string& argument)
{
    // A path with none of these characters passes unchanged: "/usr/bin/tellora" stays as it is,
    // while "/opt/my app/tellora" comes back wrapped in double quotes.
    if (argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        // Inside double quotes, only these four characters need a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool isSchemeName(const std::string& scheme)
{
    // A name must start with a letter and continue with letters, digits, '+', '-' or '.': "cs-abc"
    // passes, while "1x" and "" fail.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
        return false;
    return std::all_of(scheme.begin(), scheme.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

}

std::vector<std::string> registeredSchemes()
{
    std::vector<std::string> schemes;
    auto add = [&](const std::string& scheme) {
        // The first occurrence wins, so the list keeps the order in which names were first seen.
        if (isSchemeName(scheme) && std::find(schemes.begin(), schemes.end(), scheme) == schemes.end())
            schemes.push_back(scheme);
    };
    const platform::Value types = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
    if (types.isArray()) {
        for (const auto& type : types.asArray()) {
            const platform::Value& list = type["CFBundleURLSchemes"];
            if (!list.isArray())
                continue;
            for (const auto& entry : list.asArray()) {
                if (entry.isString())
                    add(entry.asString());
            }
        }
    }
    add(kHandOverScheme);
    // With no key set there is no return scheme; with key "abc" the scheme is "cs-abc".
    if (const std::string key = platform::Settings::string(kCloudStoreKeySetting); !key.empty())
        add(kCloudStoreReturnPrefix + key);
    return schemes;
}

std::string desktopEntry(const std::string& executable)
{
    std::string mimeTypes;
    for (const auto& scheme : registeredSchemes())
        mimeTypes += "x-scheme-handler/" + scheme + ";";
    for (const char* type : kDocumentTypes)
        mimeTypes += std::string(type) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Tellora\n"
           "Comment=Write, browse and read aloud\n"
           "Exec="
        + execArgument(executable)
        + " %U\n"
          "Terminal=false\n"
          "StartupNotify=true\n"
          "Categories=Office;WordProcessor;\n"
          "MimeType="
        + mimeTypes + "\n";
}

}
