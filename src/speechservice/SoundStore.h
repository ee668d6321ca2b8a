#pragma once

// SoundStore: the sounds the service has made, each an MP3 file in the sounds folder
// named by an identifier of the service's own (32 hexadecimal digits); a request never
// names a file. A sound is written while the synthesiser makes it and read by any number
// of listeners at the same time, each following the file as it grows. A sound that
// every listener left before its end is abandoned, so its synthesis stops. Sounds are
// removed, with their files, a while after their last use, and all of them when the
// service ends. The folder is bounded: a new sound first makes room by removing the
// sounds nobody uses, the least recently used first.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace speechservice {

// Lower-case hexadecimal of `byteCount` secure random bytes; empty when none can be had.
std::string freshHexIdentifier(std::size_t byteCount);

class Sound {
public:
    using Clock = std::chrono::steady_clock;

    Sound(std::string identifier, std::string path);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    const std::string& identifier() const { return m_identifier; }
    const std::string& path() const { return m_path; }

    // The maker's side. append() answers false once nobody wants the sound any more.
    bool append(std::string_view bytes);
    void finish(bool succeeded);
    bool isAbandoned() const;

    // The listeners' side.
    struct Progress {
        std::size_t size { 0 };
        bool complete { false };
        bool failed { false };
    };
    // Waits (at most `maxWait`) until the sound holds more than `offset` bytes or is over.
    Progress waitBeyond(std::size_t offset, std::chrono::milliseconds maxWait);
    void listenerStarted();
    void listenerEnded(bool heardToTheEnd, Clock::time_point now);

    // Not in use and last used before `cutoff`.
    bool idleSince(Clock::time_point cutoff) const;
    // Bytes written so far.
    std::size_t size() const;
    // Not being made or heard: when it was last used.
    std::optional<Clock::time_point> idleAt() const;
    // Ends the making and wakes every listener (the service is stopping).
    void close();

private:
    const std::string m_identifier;
    const std::string m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::FILE* m_file { nullptr };
    std::size_t m_size { 0 };
    bool m_complete { false };
    bool m_failed { false };
    bool m_abandoned { false };
    int m_listeners { 0 };
    Clock::time_point m_lastUse;
};

class SoundStore {
public:
    using Clock = Sound::Clock;

    static constexpr std::chrono::minutes kLifetime { 60 };
    static constexpr std::size_t kMaxSounds = 256;
    static constexpr std::size_t kMaxFolderBytes = 128 * 1024 * 1024;

    // Empties the folder of sounds an earlier run left.
    explicit SoundStore(
        std::string folder, std::function<Clock::time_point()> now = Clock::now, std::size_t maxFolderBytes = kMaxFolderBytes);
    ~SoundStore();

    // A new sound with a fresh identifier; nothing when its file cannot be made.
    std::shared_ptr<Sound> create();
    // The sound of an identifier this store made, if it is still kept.
    std::shared_ptr<Sound> find(std::string_view identifier) const;
    // Removes a sound that will not be made after all (its text was refused).
    void discard(const std::shared_ptr<Sound>& sound);
    // Removes the sounds idle for longer than kLifetime.
    void sweep();
    // Closes and removes every sound.
    void removeAll();
    std::size_t count() const;

    static bool isIdentifierForm(std::string_view text);

private:
    void remove(const std::shared_ptr<Sound>& sound);
    // Removes idle sounds, oldest first, until the folder is under its bound; false when
    // what is in use alone fills it. With m_mutex held.
    bool makeRoom();

    const std::string m_folder;
    std::function<Clock::time_point()> m_now;
    const std::size_t m_maxFolderBytes;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Sound>, std::less<>> m_sounds;
};

}
