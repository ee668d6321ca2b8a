/*
 * Keeps preferences as an in-memory dictionary loaded once from a property-list file and rewritten
 * whole after each change. Reads go through object, which looks in the stored values and then the
 * registered fallbacks under m_mutex; the typed getters apply Value's lenient conversions to its
 * result. set and remove change the stored values and call writeLocked, which moves a damaged file
 * aside on its first run and leaves m_dirty for synchronize to retry after a failure. standard
 * lazily makes one shared instance under a separate mutex.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>

namespace platform {

namespace {

// Guards only the creation and reset of the shared instance, not its contents.
std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardDefaults;

}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(standardMutex);
    if (!standardDefaults)
        standardDefaults = std::make_unique<UserDefaults>(Folders::configuration() + "/defaults.plist");
    return *standardDefaults;
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(standardMutex);
    standardDefaults.reset();
}

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path))
{
    // No lock is taken, as no other thread can see the object while it is being built.
    load();
}

void UserDefaults::load()
{
    // A missing file is no damage: the defaults start empty and the first write simply creates it.
    if (!FileManager::fileExists(m_path))
        return;
    auto read = PropertyList::readFile(m_path);
    if (!read) {
        log("User defaults unreadable, starting empty: " + read.error().localizedDescription());
        // The flag makes the next write move this file aside instead of overwriting it.
        m_fileDamaged = true;
        return;
    }
    if (!read->isDictionary()) {
        log("User defaults unreadable, starting empty: " + m_path + " holds no dictionary");
        m_fileDamaged = true;
        return;
    }
    m_values = std::move(read->asDictionary());
}

bool UserDefaults::writeLocked()
{
    // The caller holds m_mutex.
    if (m_fileDamaged) {
        // Keep the damaged file for inspection rather than overwrite it.
        std::string keep = m_path + ".damaged";
        if (FileManager::fileExists(keep))
            (void)FileManager::removeItem(keep);
        // ENOENT means the file has gone since load, so there is nothing to keep; the flag is
        // cleared either way, so the move is tried only once.
        if (auto moved = FileManager::moveItem(m_path, keep); !moved && moved.error().code() != ENOENT)
            log("User defaults: could not keep the damaged file: " + moved.error().localizedDescription());
        m_fileDamaged = false;
    }
    auto written = PropertyList::writeFile(m_path, Value(m_values));
    if (!written) {
        log("User defaults not saved: " + written.error().localizedDescription());
        // The change stays in memory and synchronize writes it again.
        m_dirty = true;
        return false;
    }
    m_dirty = false;
    return true;
}

Value UserDefaults::object(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    // A stored value hides a registered one under the same key.
    if (auto it = m_values.find(key); it != m_values.end())
        return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return Value();
}

std::optional<std::string> UserDefaults::string(std::string_view key) const
{
    Value value = object(key);
    if (value.isString())
        return value.asString();
    // A number reads as its text, such as an integer 20 giving "20"; a bool gives no string.
    if (value.isInteger() || value.isReal())
        return value.toString();
    return std::nullopt;
}

std::int64_t UserDefaults::integer(std::string_view key) const
{
    // A string "42abc" reads as 42; a missing key is null and reads as 0.
    return object(key).toInteger(0);
}

double UserDefaults::real(std::string_view key) const
{
    return object(key).toReal(0);
}

bool UserDefaults::boolean(std::string_view key) const
{
    return object(key).toBool(false);
}

std::optional<Array> UserDefaults::array(std::string_view key) const
{
    Value value = object(key);
    if (!value.isArray())
        return std::nullopt;
    return value.asArray();
}

std::optional<Dictionary> UserDefaults::dictionary(std::string_view key) const
{
    Value value = object(key);
    if (!value.isDictionary())
        return std::nullopt;
    return value.asDictionary();
}

std::optional<Data> UserDefaults::data(std::string_view key) const
{
    Value value = object(key);
    if (!value.isData())
        return std::nullopt;
    return value.asData();
}

void UserDefaults::set(std::string_view key, Value value)
{
    if (value.isNull()) {
        // A null value cannot be stored, so it removes the key.
        remove(key);
        return;
    }
    // Refuse at once what the file could not hold (a null inside, text that is no UTF-8),
    // so one bad value cannot stop every later write.
    if (auto text = PropertyList::serialize(value); !text) {
        log("User defaults: not storing \"" + std::string(key) + "\": " + text.error().localizedDescription());
        return;
    }
    // Serializing a one-member dictionary checks the key itself, which the check of the value
    // alone cannot.
    if (auto text = PropertyList::serialize(Value(Dictionary { { std::string(key), Value(1) } })); !text) {
        log("User defaults: not storing a key that is not UTF-8 text");
        return;
    }
    std::lock_guard lock(m_mutex);
    m_values.insert_or_assign(std::string(key), std::move(value));
    // The file is written even when the value is unchanged.
    writeLocked();
}

void UserDefaults::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    // Removing an absent key writes nothing.
    if (it == m_values.end())
        return;
    m_values.erase(it);
    writeLocked();
}

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    // A later registration of the same key replaces an earlier one; nothing here touches the file
    // or m_dirty.
    for (const auto& [key, value] : defaults)
        m_registered.insert_or_assign(key, value);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    // m_dirty is set only by a failed write, so with nothing pending this answers true without
    // touching the disk.
    return m_dirty ? writeLocked() : true;
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    // Starts from the registered values and lays the stored ones over them, so stored values win.
    Dictionary merged = m_registered;
    for (const auto& [key, value] : m_values)
        merged.insert_or_assign(key, value);
    return merged;
}

}
