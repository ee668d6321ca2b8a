#pragma once

// DeviceInfo: what the program knows about the machine it runs on, described the way a
// handheld device describes itself. The idiom (tablet or phone) is chosen at start-up by
// the command line and is a tablet unless told otherwise; the rest is read from the
// system: uname for the system and machine, the LC_ALL / LC_MESSAGES / LANG variables for
// the locale (LANGUAGE, when set, lists the preferred languages), /proc/meminfo for the
// free memory. Tests replace any of it with override().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DeviceIdiom { Phone, Tablet };

class DeviceInfo {
public:
    static DeviceIdiom idiom();
    static void setIdiom(DeviceIdiom idiom);
    static bool isTablet() { return idiom() == DeviceIdiom::Tablet; }

    // A generic model name for the idiom: "Tablet" or "Phone".
    static std::string model();
    // The hardware name, e.g. "x86_64".
    static std::string machine();
    // "Linux" and the kernel release, e.g. "6.1.0".
    static std::string systemName();
    static std::string systemVersion();

    // "en_US" from "en_US.UTF-8"; "en_US" when the locale is unset, "C" or "POSIX".
    static std::string localeIdentifier();
    // The region part of the locale identifier ("US"), empty when there is none.
    static std::string countryCode();
    // Language codes, most preferred first, never empty: ["en"].
    static std::vector<std::string> preferredLanguages();

    // Memory the system can hand out now, in KiB (MemAvailable, else MemFree), counted in
    // 64 bits so machines with more than 4 GiB report correctly; none when unreadable.
    static std::optional<std::uint64_t> freeMemoryKiB();
    // The same figure read from the text of a /proc/meminfo file.
    static std::optional<std::uint64_t> freeMemoryKiBFromMeminfo(std::string_view meminfo);

    // A random identifier made once per installation and kept in the configuration
    // folder; it does not reveal the machine.
    static std::string uniqueIdentifier();

    // Values that replace the system's for tests; unset fields keep reading the system.
    struct Overrides {
        std::optional<std::string> model {};
        std::optional<std::string> machine {};
        std::optional<std::string> systemName {};
        std::optional<std::string> systemVersion {};
        std::optional<std::string> localeIdentifier {};
        std::optional<std::vector<std::string>> preferredLanguages {};
        std::optional<std::optional<std::uint64_t>> freeMemoryKiB {};
        std::optional<std::string> uniqueIdentifier {};
    };
    static void override(Overrides overrides);
    // Drops the overrides and returns to a tablet.
    static void reset();

    // Locale and language parsing from given environment values (empty when unset).
    static std::string localeIdentifierFrom(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);
    static std::vector<std::string> preferredLanguagesFrom(std::string_view language, std::string_view localeIdentifier);
};

}
