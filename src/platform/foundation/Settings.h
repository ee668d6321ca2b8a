#pragma once

// The settings file: service hosts, ports, schemes, application keys and secrets. Keys
// and secrets never live in code. Values come, later ones winning, from
//   <resources>/settings/defaults.conf   shipped defaults
//   <configuration>/settings.conf        the user's overrides
//   set()                                in-process overrides (tests, command line)
// A file holds "key = value" lines; '#' starts a comment line. Secrets read here must
// never be logged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Settings {
public:
    static std::optional<std::string> value(std::string_view key);
    static std::string string(std::string_view key, std::string fallback = {});
    static std::int64_t integer(std::string_view key, std::int64_t fallback = 0);
    static bool boolean(std::string_view key, bool fallback = false);

    static void set(std::string key, std::string value);
    static void remove(std::string_view key);
    // Forgets everything read and set, so the next read loads the files again.
    static void reset();
};

}
