#pragma once

// Bundle: the application's resources folder (Folders::resources()), laid out as the
// device lays out an application bundle:
//   Info.plist                      the information dictionary (names, versions, URL schemes)
//   <name>.<type>, <sub>/<name>.<type>  resources, optionally in a subfolder
//   <lang>.lproj/<table>.strings    string tables ("key" = "value"; lines), and localized
//                                   copies of resources
// Lookups prefer the unlocalized resource, then the preferred languages' folders in order,
// then English.

#include "platform/foundation/Value.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Bundle {
public:
    // The application bundle, made from Folders::resources() on first use.
    static Bundle& main();
    // Forgets the main bundle so the next main() reads the resources folder again (tests).
    static void resetMain();

    explicit Bundle(std::string resourcePath);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& resourcePath() const { return m_resourcePath; }
    const std::string& bundlePath() const { return m_resourcePath; }

    // The path of an existing resource. `type` is the extension without the dot (empty
    // when `name` carries it already); `subfolder` is relative to the resources folder.
    // Names that would leave the bundle ("..", absolute paths) find nothing.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type, std::string_view subfolder = {}) const;

    // Info.plist, read once; empty when missing or unreadable (logged once).
    const Dictionary& infoDictionary() const;
    Value objectForInfoDictionaryKey(std::string_view key) const;

    // The string table entry for `key`; when absent, `fallback` if it is not empty, else
    // the key itself. `table` defaults to "Localizable".
    std::string localizedString(std::string_view key, std::string_view fallback = {}, std::string_view table = {}) const;

    // The languages the bundle has folders for ("en" for en.lproj), sorted.
    std::vector<std::string> localizations() const;
    // The languages used for lookups: the preferred languages the bundle has, then "en".
    std::vector<std::string> preferredLocalizations() const;

    // Reads the text of a string table: "key" = "value"; pairs with C-style escapes
    // (\" \\ \n \t \r \UXXXX) and comments, or an XML property-list dictionary. Bad
    // entries end the read with what was read so far and a description of the problem.
    struct StringsParse {
        std::map<std::string, std::string, std::less<>> entries;
        std::string error; // empty when the whole text was read
        int line { 0 };
    };
    static StringsParse parseStrings(std::string_view text);

private:
    const std::map<std::string, std::string, std::less<>>& table(const std::string& name) const;

    std::string m_resourcePath;
    mutable std::mutex m_mutex;
    mutable std::optional<Dictionary> m_info;
    mutable std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> m_tables;
};

}
