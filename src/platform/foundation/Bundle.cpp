/*
 * Finds resources under one folder: files at its top or in preferred <language>.lproj folders, the
 * Info.plist dictionary, and string tables. The dictionary and the tables are read at most once
 * and cached under m_mutex. Tables are decoded from UTF-16 or UTF-8, then parsed as a property
 * list or by StringsReader, which moves one read position through .strings text. The main bundle
 * is one shared instance, made on first use and dropped by resetMain.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform {

namespace {

// Guards the main bundle; main() and resetMain() both take it.
std::mutex mainMutex;
std::unique_ptr<Bundle> mainBundle;

const std::map<std::string, std::string, std::less<>> kNoEntries;

// String tables are often saved as UTF-16 with a byte-order mark; everything else is
// read as UTF-8 (a UTF-8 byte-order mark is dropped).
std::string decodeTableText(const std::string& bytes)
{
    auto unit = [&](std::size_t at, bool little) -> std::uint32_t {
        auto lo = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
        auto hi = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
        return (std::uint32_t(hi) << 8) | lo;
    };
    if (bytes.size() >= 2) {
        auto b0 = static_cast<unsigned char>(bytes[0]);
        auto b1 = static_cast<unsigned char>(bytes[1]);
        // FF FE marks little-endian and FE FF big-endian; the mark itself is skipped and an odd
        // trailing byte is dropped.
        if ((b0 == 0xff && b1 == 0xfe) || (b0 == 0xfe && b1 == 0xff)) {
            bool little = b0 == 0xff;
            std::string out;
            for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
                std::uint32_t u = unit(i, little);
                // A high surrogate followed by a low one becomes one code point; e.g. D83D DE00
                // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired unit is appended as
                // it stands.
                if (u >= 0xd800 && u <= 0xdbff && i + 3 < bytes.size()) {
                    std::uint32_t low = unit(i + 2, little);
                    if (low >= 0xdc00 && low <= 0xdfff) {
                        text::appendUTF8(out, 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00));
                        i += 2;
                        continue;
                    }
                }
                text::appendUTF8(out, u);
            }
            return out;
        }
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xef\xbb\xbf") == 0)
        return bytes.substr(3);
    return bytes;
}

class StringsReader {
public:
    explicit StringsReader(std::string_view text) : m_text(text) { }

    // Reads key = value; pairs until the text ends, or stops at the first error, keeping the
    // entries read so far with the message and its line. A bare key; stands for key = key, and a
    // repeated key keeps its last value.
    Bundle::StringsParse read()
    {
        Bundle::StringsParse result;
        for (;;) {
            if (!skipSpaceAndComments(result))
                return result;
            if (m_at >= m_text.size())
                return result;
            std::string key;
            if (!token(key, result))
                return result;
            if (!skipSpaceAndComments(result))
                return result;
            std::string value = key;
            if (peek() == '=') {
                ++m_at;
                if (!skipSpaceAndComments(result))
                    return result;
                if (!token(value, result))
                    return result;
                if (!skipSpaceAndComments(result))
                    return result;
            }
            if (peek() != ';')
                return fail(result, "expected ';' after \"" + key + "\"");
            ++m_at;
            result.entries.insert_or_assign(std::move(key), std::move(value));
        }
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

    Bundle::StringsParse& fail(Bundle::StringsParse& result, std::string message)
    {
        result.error = std::move(message);
        // The error's line is one plus the line breaks before the read position, which is clamped
        // to the text's end.
        result.line = 1
            + static_cast<int>(
                std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(std::min(m_at, m_text.size())), '\n'));
        return result;
    }

    bool skipSpaceAndComments(Bundle::StringsParse& result)
    {
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_at;
            } else if (m_text.substr(m_at, 2) == "/*") {
                std::size_t end = m_text.find("*/", m_at + 2);
                if (end == std::string_view::npos) {
                    fail(result, "unterminated comment");
                    return false;
                }
                m_at = end + 2;
            } else if (m_text.substr(m_at, 2) == "//") {
                std::size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isBareCharacter(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
    }

    // Takes exactly four hex digits, consuming each as it is read. It stops with false at the
    // first character hexDigitValue gives a negative value for, leaving the position after the
    // digits already taken.
    bool hexUnit(std::uint32_t& unit)
    {
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            int digit = hexDigitValue(peek());
            if (digit < 0)
                return false;
            unit = unit * 16 + unsigned(digit);
            ++m_at;
        }
        return true;
    }

    // Reads either a run of bare characters or a quoted string with backslash escapes; the quote,
    // if any, must be the next character, and the closing quote ends the token.
    bool token(std::string& out, Bundle::StringsParse& result)
    {
        out.clear();
        if (peek() != '"') {
            while (m_at < m_text.size() && isBareCharacter(m_text[m_at]))
                out += m_text[m_at++];
            if (out.empty()) {
                fail(result, "expected a quoted string");
                return false;
            }
            return true;
        }
        ++m_at;
        while (m_at < m_text.size()) {
            char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // peek gives '\0' at the end of the text, so a backslash as the last character is
            // reported as an unterminated string.
            char escaped = peek();
            ++m_at;
            switch (escaped) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'U':
            case 'u': {
                std::uint32_t unit;
                if (!hexUnit(unit)) {
                    fail(result, "bad \\U escape");
                    return false;
                }
                // A high-surrogate escape directly followed by a low-surrogate escape is joined
                // into one code point. Otherwise the position goes back to the second backslash,
                // so it is read as an escape of its own.
                if (unit >= 0xd800 && unit <= 0xdbff && peek() == '\\' && m_at + 1 < m_text.size()
                    && (m_text[m_at + 1] == 'U' || m_text[m_at + 1] == 'u')) {
                    std::size_t save = m_at;
                    m_at += 2;
                    std::uint32_t low;
                    if (hexUnit(low) && low >= 0xdc00 && low <= 0xdfff) {
                        text::appendUTF8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                        break;
                    }
                    m_at = save;
                }
                text::appendUTF8(out, unit);
                break;
            }
            case '\0':
                fail(result, "unterminated string");
                return false;
            default:
                // \" \\ \' and any other character stand for themselves.
                out += escaped;
            }
        }
        fail(result, "unterminated string");
        return false;
    }

    std::string_view m_text;
    std::size_t m_at { 0 };
};

}

// Made on first use from the resources folder; the reference stays valid until resetMain destroys
// it.
Bundle& Bundle::main()
{
    std::lock_guard lock(mainMutex);
    if (!mainBundle)
        mainBundle = std::make_unique<Bundle>(Folders::resources());
    return *mainBundle;
}

void Bundle::resetMain()
{
    std::lock_guard lock(mainMutex);
    mainBundle.reset();
}

// Trailing slashes are dropped but a lone "/" is kept, e.g. "/res//" becomes "/res", so paths join
// with one "/".
Bundle::Bundle(std::string resourcePath) : m_resourcePath(std::move(resourcePath))
{
    while (m_resourcePath.size() > 1 && m_resourcePath.back() == '/')
        m_resourcePath.pop_back();
}

// A type with or without its leading dot gives the same name; e.g. "icon", ".png" in "img" is
// sought as <resources>/img/icon.png, then under each preferred <language>.lproj in order. A path
// Folders::guardedPath refuses counts as not found.
std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type, std::string_view subfolder) const
{
    std::string file(name);
    if (!type.empty()) {
        if (type.front() == '.')
            type.remove_prefix(1);
        file += ".";
        file += type;
    }
    std::string relative = subfolder.empty() ? file : std::string(subfolder) + "/" + file;

    auto existing = [&](const std::string& base) -> std::optional<std::string> {
        auto path = Folders::guardedPath(base, relative);
        if (path && FileManager::fileExists(*path))
            return *path;
        return std::nullopt;
    };
    if (auto found = existing(m_resourcePath))
        return found;
    for (const std::string& language : preferredLocalizations()) {
        if (auto found = existing(m_resourcePath + "/" + language + ".lproj"))
            return found;
    }
    return std::nullopt;
}

const Dictionary& Bundle::infoDictionary() const
{
    std::lock_guard lock(m_mutex);
    if (!m_info) {
        m_info.emplace();
        std::string path = m_resourcePath + "/Info.plist";
        auto read = PropertyList::readFile(path);
        if (!read)
            log("Bundle information unreadable: " + read.error().localizedDescription());
        else if (!read->isDictionary())
            log("Bundle information unreadable: " + path + " holds no dictionary");
        else
            m_info = std::move(read->asDictionary());
    }
    return *m_info;
}

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    const Dictionary& info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? Value() : it->second;
}

// Each path is read once: its map entry is made before reading, so a missing or unreadable file
// stays cached as empty. References into the std::map stay valid as later tables are added.
const std::map<std::string, std::string, std::less<>>& Bundle::table(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_tables.find(name); it != m_tables.end())
        return it->second;
    auto& entries = m_tables[name];
    std::string path = m_resourcePath + "/" + name;
    if (!FileManager::fileExists(path))
        return entries;
    auto bytes = FileManager::readText(path);
    if (!bytes) {
        log("String table unreadable: " + bytes.error().localizedDescription());
        return entries;
    }
    std::string text = decodeTableText(*bytes);
    // Text whose first non-blank character is '<' is read as a property list, keeping only its
    // string values; anything else is read as .strings text.
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '<') {
        Value root;
        auto parsed = PropertyList::parse(text, root);
        if (!parsed || !root.isDictionary()) {
            log("String table unreadable: " + path + ": " + (parsed ? std::string("no dictionary") : parsed.description));
            return entries;
        }
        for (const auto& [key, value] : root.asDictionary()) {
            if (value.isString())
                entries.emplace(key, value.asString());
        }
        return entries;
    }
    StringsParse parsed = parseStrings(text);
    if (!parsed.error.empty())
        log("String table " + path + ":" + std::to_string(parsed.line) + ": " + parsed.error);
    // After a parse error, the entries read before it are still kept.
    entries = std::move(parsed.entries);
    return entries;
}

// Looks in <language>.lproj/<table>.strings for each preferred localization, then in the table at
// the top of the resources. Failing both, it gives the fallback, or the key when the fallback is
// empty; the table defaults to Localizable.
std::string Bundle::localizedString(std::string_view key, std::string_view fallback, std::string_view tableName) const
{
    std::string file = std::string(tableName.empty() ? std::string_view("Localizable") : tableName) + ".strings";
    for (const std::string& language : preferredLocalizations()) {
        const auto& entries = table(std::string(language).append(".lproj/").append(file));
        if (auto it = entries.find(key); it != entries.end())
            return it->second;
    }
    const auto& unlocalized = table(file);
    if (auto it = unlocalized.find(key); it != unlocalized.end())
        return it->second;
    return std::string(fallback.empty() ? key : fallback);
}

std::vector<std::string> Bundle::localizations() const
{
    std::vector<std::string> languages;
    // A folder that cannot be listed gives no localizations. A name counts only if something comes
    // before .lproj and it is a directory.
    for (const std::string& name : FileManager::contentsOfDirectory(m_resourcePath).valueOr({})) {
        constexpr std::string_view suffix = ".lproj";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
            && FileManager::isDirectory(m_resourcePath + "/" + name))
            languages.push_back(name.substr(0, name.size() - suffix.size()));
    }
    return languages;
}

// Lists the available localizations in the device's order of preference, then en and Base, each
// once and only if present. Matching is exact, so en-US does not pick en; e.g. device fr, en with
// Base, de, en available gives en, Base. Each call lists the resource folder again.
std::vector<std::string> Bundle::preferredLocalizations() const
{
    std::vector<std::string> available = localizations();
    std::vector<std::string> chosen;
    auto add = [&](const std::string& language) {
        if (std::find(available.begin(), available.end(), language) != available.end()
            && std::find(chosen.begin(), chosen.end(), language) == chosen.end())
            chosen.push_back(language);
    };
    for (const std::string& language : DeviceInfo::preferredLanguages())
        add(language);
    add("en");
    add("Base");
    return chosen;
}

Bundle::StringsParse Bundle::parseStrings(std::string_view text)
{
    return StringsReader(text).read();
}

}
