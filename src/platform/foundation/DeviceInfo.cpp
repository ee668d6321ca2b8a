/*
 * Answers questions about the device and its settings from the environment, uname and
 * /proc/meminfo. All mutable state lives in one State guarded by its mutex: the idiom, the test
 * overrides and the cached device identifier. Queries that have an override field check it first
 * and otherwise derive the value from the system. The locale, language and meminfo parsers take
 * all their input as arguments, and reset() returns the state to its defaults.
 */
#include "platform/foundation/DeviceInfo.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

struct State {
    std::mutex mutex;
    DeviceIdiom idiom { DeviceIdiom::Tablet };
    DeviceInfo::Overrides overrides;
    std::string uniqueIdentifier;
};

State& state()
{
    static State instance;
    return instance;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct utsname systemNames()
{
    struct utsname names { };
    // If uname fails, the system name reads "Linux" and the release and machine are empty.
    if (::uname(&names) != 0) {
        std::snprintf(names.sysname, sizeof names.sysname, "Linux");
        names.release[0] = '\0';
        names.machine[0] = '\0';
    }
    return names;
}

// Reads one optional Overrides field, picked by member pointer, under the state lock; an unset
// field means the real value is used.
template<typename T>
std::optional<T> overridden(std::optional<T> DeviceInfo::Overrides::*field)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.overrides.*field;
}

}

DeviceIdiom DeviceInfo::idiom()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.idiom;
}

void DeviceInfo::setIdiom(DeviceIdiom idiom)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.idiom = idiom;
}

std::string DeviceInfo::model()
{
    if (auto value = overridden(&Overrides::model))
        return *value;
    return isTablet() ? "Tablet" : "Phone";
}

std::string DeviceInfo::machine()
{
    if (auto value = overridden(&Overrides::machine))
        return *value;
    return systemNames().machine;
}

std::string DeviceInfo::systemName()
{
    if (auto value = overridden(&Overrides::systemName))
        return *value;
    return systemNames().sysname;
}

std::string DeviceInfo::systemVersion()
{
    if (auto value = overridden(&Overrides::systemVersion))
        return *value;
    // "6.1.0-18-amd64" -> "6.1.0": the numeric part compares like a device's version.
    std::string release = systemNames().release;
    // Keeps the leading digits and dots: a release that starts with any other character gives an
    // empty version, and one made only of digits and dots is kept whole.
    std::size_t end = release.find_first_not_of("0123456789.");
    return end == std::string::npos ? release : release.substr(0, end);
}

std::string DeviceInfo::localeIdentifier()
{
    if (auto value = overridden(&Overrides::localeIdentifier))
        return *value;
    return localeIdentifierFrom(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
}

std::string DeviceInfo::countryCode()
{
    std::string identifier = localeIdentifier();
    // The region follows the first underscore: "de_DE" gives "DE", and "en" gives an empty code.
    std::size_t underscore = identifier.find('_');
    if (underscore == std::string::npos)
        return {};
    std::string region = identifier.substr(underscore + 1);
    // "sr_RS_LATIN" and similar carry a variant after the region.
    return region.substr(0, region.find('_'));
}

std::vector<std::string> DeviceInfo::preferredLanguages()
{
    // An override holding an empty list counts as unset.
    if (auto value = overridden(&Overrides::preferredLanguages); value && !value->empty())
        return *value;
    return preferredLanguagesFrom(environment("LANGUAGE"), localeIdentifier());
}

std::string DeviceInfo::localeIdentifierFrom(std::string_view lcAll, std::string_view lcMessages, std::string_view lang)
{
    // LC_ALL wins over LC_MESSAGES, which wins over LANG; only empty values are skipped, so "C" in
    // LC_ALL hides a real LANG and gives "en_US".
    std::string_view chosen = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    // "de_DE.UTF-8@euro" -> "de_DE".
    chosen = chosen.substr(0, chosen.find_first_of(".@"));
    if (chosen.empty() || chosen == "C" || chosen == "POSIX")
        return "en_US";
    std::string identifier;
    for (char c : chosen) {
        // Any other character rejects the whole value, and "de-DE" is rewritten as "de_DE".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return "en_US";
        identifier += c == '-' ? '_' : c;
    }
    return identifier;
}

std::vector<std::string> DeviceInfo::preferredLanguagesFrom(std::string_view language, std::string_view localeIdentifier)
{
    std::vector<std::string> languages;
    auto add = [&](std::string_view entry) {
        // Each entry is cut to its language part and lower-cased: "de_DE", "DE.UTF-8" and "de-AT"
        // all give "de". Entries with non-letters are dropped, and a repeat keeps its first
        // position.
        entry = entry.substr(0, entry.find_first_of("_.@-"));
        if (entry.empty() || entry == "C" || entry == "POSIX")
            return;
        std::string code;
        for (char c : entry) {
            if (!std::isalpha(static_cast<unsigned char>(c)))
                return;
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (const std::string& known : languages) {
            if (known == code)
                return;
        }
        languages.push_back(code);
    };
    std::size_t start = 0;
    // Splits on colons; an empty entry, as in "de::fr" or after a trailing colon, adds nothing.
    // For "de_DE:fr:de" the result is de, then fr.
    while (start <= language.size() && !language.empty()) {
        std::size_t colon = language.find(':', start);
        if (colon == std::string_view::npos)
            colon = language.size();
        add(language.substr(start, colon - start));
        start = colon + 1;
    }
    // Without usable LANGUAGE entries the locale supplies one, e.g. "en_US" gives "en"; "en" is
    // the last resort, so the list is never empty.
    if (languages.empty())
        add(localeIdentifier);
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

std::optional<std::uint64_t> DeviceInfo::freeMemoryKiB()
{
    if (auto value = overridden(&Overrides::freeMemoryKiB))
        return *value;
    auto text = FileManager::readText("/proc/meminfo");
    if (!text)
        return std::nullopt;
    return freeMemoryKiBFromMeminfo(*text);
}

std::optional<std::uint64_t> DeviceInfo::freeMemoryKiBFromMeminfo(std::string_view meminfo)
{
    auto field = [&](std::string_view name) -> std::optional<std::uint64_t> {
        std::size_t at = 0;
        while (at < meminfo.size()) {
            std::size_t end = meminfo.find('\n', at);
            if (end == std::string_view::npos)
                end = meminfo.size();
            std::string_view line = meminfo.substr(at, end - at);
            at = end + 1;
            // A line matches only when the name is followed directly by a colon, so "MemFreeX:"
            // does not match "MemFree".
            if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
                continue;
            std::string_view rest = line.substr(name.size() + 1);
            std::size_t digits = rest.find_first_not_of(' ');
            if (digits == std::string_view::npos)
                return std::nullopt;
            rest = rest.substr(digits);
            std::uint64_t value = 0;
            // "MemAvailable:   123456 kB" gives 123456; a missing number, or a unit other than "
            // kB" or none, makes the field unreadable.
            auto [stop, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            if (error != std::errc() || stop == rest.data())
                return std::nullopt;
            std::string_view unit = std::string_view(stop, static_cast<std::size_t>(rest.data() + rest.size() - stop));
            if (unit != " kB" && !unit.empty())
                return std::nullopt;
            return value;
        }
        return std::nullopt;
    };
    // An unreadable or missing MemAvailable falls back to MemFree.
    if (auto available = field("MemAvailable"))
        return available;
    return field("MemFree");
}

std::string DeviceInfo::uniqueIdentifier()
{
    if (auto value = overridden(&Overrides::uniqueIdentifier))
        return *value;
    State& s = state();
    // The lock is held through the file read and write, so concurrent first calls share one
    // identifier; an override bypasses this cache entirely.
    std::lock_guard lock(s.mutex);
    if (!s.uniqueIdentifier.empty())
        return s.uniqueIdentifier;
    std::string path = Folders::configuration() + "/device-identifier";
    std::string stored = FileManager::readText(path).valueOr("");
    // Trailing newlines and spaces, including the newline written below, are stripped before the
    // UUID check.
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == ' '))
        stored.pop_back();
    if (Folders::isUUIDForm(stored)) {
        s.uniqueIdentifier = stored;
        return stored;
    }
    s.uniqueIdentifier = makeUUIDString();
    // A failed save is only logged; the new identifier stays cached for this process, but the next
    // process will make another.
    if (auto written = FileManager::writeText(path, s.uniqueIdentifier + "\n"); !written)
        log("Device identifier not saved: " + written.error().localizedDescription());
    return s.uniqueIdentifier;
}

void DeviceInfo::override(Overrides overrides)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.overrides = std::move(overrides);
}

void DeviceInfo::reset()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Clearing the cached identifier makes the next uniqueIdentifier() read the stored file again.
    s.overrides = {};
    s.idiom = DeviceIdiom::Tablet;
    s.uniqueIdentifier.clear();
}

}
