#pragma once

// UserDefaults: the application's stored preferences, a dictionary of Values kept as an
// XML property list in the configuration folder. Every change is written at once,
// atomically (temporary file and rename), so a crash loses nothing already set.
//
// Lookups see the persistent values first and then the registration domain, which holds
// fallbacks registered at run time and is never written to disk.
//
// A damaged file is logged once and the defaults start empty; the file itself is left
// alone until the next change, which first keeps a copy of it beside the new one
// ("<name>.damaged").
//
// Secrets never go here; they belong in the keychain.

#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserDefaults {
public:
    // The standard defaults, in <configuration>/defaults.plist, loaded on first use.
    static UserDefaults& standard();
    // Forgets the standard defaults so the next standard() loads the file again, as a new
    // process would (tests).
    static void resetStandard();

    // Defaults backed by the list at `path`.
    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return m_path; }

    // The stored value, else the registered one, else null.
    Value object(std::string_view key) const;
    // Typed reads in the manner of the original platform: a string reads a string (or a
    // number's text); integer, real and bool read numbers and numeric strings ("YES",
    // "true" count as true); array, dictionary and data only their own kind.
    std::optional<std::string> string(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<Array> array(std::string_view key) const;
    std::optional<Dictionary> dictionary(std::string_view key) const;
    std::optional<Data> data(std::string_view key) const;

    // Stores a value (a null value removes the key) and writes the file.
    void set(std::string_view key, Value value);
    void remove(std::string_view key);

    // Adds to the registration domain; registered values never reach the file.
    void registerDefaults(const Dictionary& defaults);

    // Writes what an earlier failed write left unsaved; true when everything is on disk.
    bool synchronize();

    // Persistent values merged over the registration domain.
    Dictionary dictionaryRepresentation() const;

private:
    void load();
    bool writeLocked();

    std::string m_path;
    mutable std::mutex m_mutex;
    Dictionary m_values;
    Dictionary m_registered;
    bool m_dirty { false };
    bool m_fileDamaged { false };
};

}
