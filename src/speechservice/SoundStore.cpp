/*
 * Each Sound guards its file, size and flags with its own mutex and wakes listeners through a
 * condition variable. The store keeps the identifier-to-Sound map under a mutex of its own. The
 * synthesiser's worker writes through append and finish, and listeners follow with waitBeyond,
 * listenerStarted and listenerEnded. The store reads idleAt and idleSince to choose which sounds
 * to close and unlink. create runs sweep before taking the store's lock, because sweep takes that
 * lock itself.
 */
#include "speechservice/SoundStore.h"

#include "platform/foundation/Random.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace speechservice {

namespace {

constexpr std::string_view kExtension = ".mp3";

}

// Each byte gives two digits, high half first, so 0x3c becomes "3c", and 16 bytes give the 32
// digits isIdentifierForm expects.
std::string freshHexIdentifier(std::size_t byteCount)
{
    auto bytes = platform::secureRandomBytes(byteCount);
    if (!bytes.ok())
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string identifier;
    for (auto byte : bytes.value()) {
        identifier += kDigits[std::uint8_t(byte) >> 4];
        identifier += kDigits[std::uint8_t(byte) & 15];
    }
    return identifier;
}

Sound::Sound(std::string identifier, std::string path)
    : m_identifier(std::move(identifier)),
      m_path(std::move(path)),
      m_lastUse(Clock::now())
{
    // O_EXCL refuses a name that already exists, so an existing file is never written into; mode
    // 0600 leaves the file to the service's own user.
    int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        m_file = ::fdopen(fd, "wb");
    if (!m_file && fd >= 0)
        ::close(fd);
    // A sound whose file could not be opened starts out complete and failed, which create reads
    // through waitBeyond and then refuses.
    if (!m_file)
        m_failed = m_complete = true;
}

Sound::~Sound()
{
    if (m_file)
        std::fclose(m_file);
}

bool Sound::append(std::string_view bytes)
{
    std::lock_guard lock(m_mutex);
    // Once abandoned or complete, further bytes are refused, and that false tells the maker to
    // stop.
    if (m_abandoned || m_complete)
        return false;
    if (!bytes.empty()) {
        // Flushed at once: listeners read the file as far as m_size says.
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size() || std::fflush(m_file) != 0) {
            m_failed = m_complete = true;
            m_changed.notify_all();
            return false;
        }
        m_size += bytes.size();
        m_changed.notify_all();
    }
    return true;
}

void Sound::finish(bool succeeded)
{
    std::lock_guard lock(m_mutex);
    if (m_complete)
        return;
    m_complete = true;
    // A sound abandoned by its listeners counts as failed even when its making succeeded.
    m_failed = !succeeded || m_abandoned;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_lastUse = Clock::now();
    m_changed.notify_all();
}

bool Sound::isAbandoned() const
{
    std::lock_guard lock(m_mutex);
    return m_abandoned;
}

Sound::Progress Sound::waitBeyond(std::size_t offset, std::chrono::milliseconds maxWait)
{
    std::unique_lock lock(m_mutex);
    // Returns at once when the sound is already past offset or over; after maxWait the snapshot
    // may show no new bytes.
    m_changed.wait_for(lock, maxWait, [&] { return m_size > offset || m_complete; });
    return { m_size, m_complete, m_failed };
}

void Sound::listenerStarted()
{
    std::lock_guard lock(m_mutex);
    ++m_listeners;
}

void Sound::listenerEnded(bool heardToTheEnd, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    --m_listeners;
    m_lastUse = now;
    // Everybody left early: the sound is not wanted, its making may stop.
    if (!heardToTheEnd && m_listeners == 0 && !m_complete)
        m_abandoned = true;
}

bool Sound::idleSince(Clock::time_point cutoff) const
{
    std::lock_guard lock(m_mutex);
    return m_listeners == 0 && (m_complete || m_abandoned) && m_lastUse < cutoff;
}

std::size_t Sound::size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

std::optional<Sound::Clock::time_point> Sound::idleAt() const
{
    std::lock_guard lock(m_mutex);
    if (m_listeners > 0 || !(m_complete || m_abandoned))
        return std::nullopt;
    return m_lastUse;
}

void Sound::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_complete) {
        m_complete = m_failed = true;
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }
    m_abandoned = true;
    m_changed.notify_all();
}

SoundStore::SoundStore(std::string folder, std::function<Clock::time_point()> now, std::size_t maxFolderBytes)
    : m_folder(std::move(folder)),
      m_now(std::move(now)),
      m_maxFolderBytes(maxFolderBytes)
{
    if (DIR* directory = ::opendir(m_folder.c_str())) {
        while (dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            // Only names of 32 hexadecimal digits followed by .mp3 are unlinked, so any other file
            // in the folder stays.
            if (name.ends_with(kExtension) && isIdentifierForm(name.substr(0, name.size() - kExtension.size())))
                ::unlink((m_folder + "/" + std::string(name)).c_str());
        }
        ::closedir(directory);
    }
}

SoundStore::~SoundStore()
{
    removeAll();
}

bool SoundStore::isIdentifierForm(std::string_view text)
{
    if (text.size() != 32)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::shared_ptr<Sound> SoundStore::create()
{
    sweep();
    std::string identifier = freshHexIdentifier(16);
    if (identifier.empty())
        return nullptr;
    std::lock_guard lock(m_mutex);
    if (m_sounds.size() >= kMaxSounds || !makeRoom())
        return nullptr;
    auto sound = std::make_shared<Sound>(identifier, m_folder + "/" + identifier + std::string(kExtension));
    // A zero wait only reads the flags: a file that could not be opened shows as failed, and the
    // new Sound is dropped without being stored.
    if (sound->waitBeyond(0, std::chrono::milliseconds(0)).failed)
        return nullptr;
    m_sounds.emplace(identifier, sound);
    return sound;
}

std::shared_ptr<Sound> SoundStore::find(std::string_view identifier) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sounds.find(identifier);
    return it == m_sounds.end() ? nullptr : it->second;
}

void SoundStore::discard(const std::shared_ptr<Sound>& sound)
{
    std::lock_guard lock(m_mutex);
    // Only a sound still in the map has its file removed, so a second discard does nothing.
    if (m_sounds.erase(sound->identifier()))
        remove(sound);
}

bool SoundStore::makeRoom()
{
    // Each pass recounts the bytes, picks the idle sound with the earliest last use and removes
    // it. Example: with a bound of 100, an idle sound of 60 bytes last used at t1 and one of 50
    // bytes used later total 110, so the first goes and the 50 left are under the bound.
    for (;;) {
        std::size_t total = 0;
        std::shared_ptr<Sound> oldest;
        Clock::time_point oldestUse {};
        for (const auto& [identifier, sound] : m_sounds) {
            total += sound->size();
            auto idle = sound->idleAt();
            if (idle && (!oldest || *idle < oldestUse)) {
                oldest = sound;
                oldestUse = *idle;
            }
        }
        if (total < m_maxFolderBytes)
            return true;
        // Everything left is being made or heard, so nothing may go.
        if (!oldest)
            return false;
        m_sounds.erase(oldest->identifier());
        remove(oldest);
    }
}

void SoundStore::remove(const std::shared_ptr<Sound>& sound)
{
    // Closing first ends the making and wakes any waiting listener before the file's name is
    // unlinked.
    sound->close();
    ::unlink(sound->path().c_str());
}

void SoundStore::sweep()
{
    // The clock is read before the lock is taken; a sound last used more than kLifetime before
    // that moment goes.
    const auto cutoff = m_now() - kLifetime;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sounds, [&](const auto& entry) {
        if (!entry.second->idleSince(cutoff))
            return false;
        remove(entry.second);
        return true;
    });
}

void SoundStore::removeAll()
{
    std::lock_guard lock(m_mutex);
    for (auto& [identifier, sound] : m_sounds)
        remove(sound);
    m_sounds.clear();
}

std::size_t SoundStore::count() const
{
    std::lock_guard lock(m_mutex);
    return m_sounds.size();
}

}
