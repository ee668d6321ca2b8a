/*
 * Keeps all settings in one process-wide store guarded by a single mutex. Overrides made with
 * set() are looked up first, and only a miss loads the two settings files, once, into a second
 * map. The typed readers all go through value() and parse its text, answering their fallback when
 * the key is absent. reset() empties both maps and clears the loaded flag so the files are read
 * again on the next miss.
 */
#include "platform/foundation/Settings.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Store {
    std::mutex mutex;
    bool loaded { false };
    std::map<std::string, std::string, std::less<>> fromFiles;
    std::map<std::string, std::string, std::less<>> overrides;
};

Store& store()
{
    static Store instance;
    return instance;
}

std::string trimmed(const std::string& text)
{
    // Strips spaces, tabs and a carriage return left by a CRLF line ending; a line made only of
    // these becomes empty.
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void readFile(const std::string& path, std::map<std::string, std::string, std::less<>>& into)
{
    std::ifstream in(path);
    if (!in)
        return;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        std::size_t equals = text.find('=');
        if (equals == std::string::npos) {
            log("settings: ignoring line " + std::to_string(number) + " of " + path + " (no '=')");
            continue;
        }
        // A repeated key keeps its last value. Because the configuration file is read after the
        // defaults, a user's line replaces the shipped one; both sides are trimmed, so "port = 80"
        // stores "80" under "port".
        into[trimmed(text.substr(0, equals))] = trimmed(text.substr(equals + 1));
    }
}

void loadIfNeeded(Store& s)
{
    if (s.loaded)
        return;
    // Set before reading, so a missing or unreadable file is not retried on later misses until
    // reset().
    s.loaded = true;
    readFile(Folders::resources() + "/settings/defaults.conf", s.fromFiles);
    readFile(Folders::configuration() + "/settings.conf", s.fromFiles);
}

}

std::optional<std::string> Settings::value(std::string_view key)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end())
        return it->second;
    loadIfNeeded(s);
    if (auto it = s.fromFiles.find(key); it != s.fromFiles.end())
        return it->second;
    return std::nullopt;
}

std::string Settings::string(std::string_view key, std::string fallback)
{
    return value(key).value_or(std::move(fallback));
}

std::int64_t Settings::integer(std::string_view key, std::int64_t fallback)
{
    auto text = value(key);
    if (!text || text->empty())
        return fallback;
    char* end = nullptr;
    long long number = std::strtoll(text->c_str(), &end, 10);
    // Trailing text makes the whole value fall back: "80" gives 80, but "80 px" gives the
    // fallback.
    return *end == '\0' ? number : fallback;
}

bool Settings::boolean(std::string_view key, bool fallback)
{
    auto text = value(key);
    if (!text)
        return fallback;
    // Only these exact spellings count as true. Any other value that is present, "TRUE" or "0"
    // alike, gives false rather than the fallback.
    return *text == "1" || *text == "true" || *text == "yes";
}

void Settings::set(std::string key, std::string value)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.overrides[std::move(key)] = std::move(value);
}

void Settings::remove(std::string_view key)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end())
        s.overrides.erase(it);
}

void Settings::reset()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.fromFiles.clear();
    s.overrides.clear();
}

}
