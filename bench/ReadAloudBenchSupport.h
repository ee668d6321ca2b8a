#pragma once

// What the read-aloud benchmarks share: the 2,000-character text they read, what counts as
// audible, and the reference, how soon the synthesiser's own command line
// (`espeak-ng --stdout`) hands over its first audible sample for the same text.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace bench {

// A sample is audible from -40 dBFS: silence and the encoder's near-silent edges stay below.
constexpr int kAudibleLevel = 328;

inline bool audible(std::int16_t sample)
{
    return std::abs(int(sample)) >= kAudibleLevel;
}

inline std::string twoThousandCharacters()
{
    const std::string paragraph = "The library keeps bookmarks, pages saved for reading later, feeds and documents. "
                                  "Each of them opens from its icon in the launcher, and a document can be read aloud "
                                  "while the avatar moves its face to the sound. ";
    std::string text;
    while (text.size() < 2000)
        text += paragraph;
    return text.substr(0, 2000);
}

// Seconds from starting `espeak-ng --stdout` to the arrival of its first audible sample on
// its output (16-bit samples past the 44-byte WAV header); nothing when it could not run or
// gave nothing audible.
inline std::optional<double> espeakFirstSound(const std::string& text)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kWavHeaderBytes = 44;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string voice = "en-us+f3";
    std::string rate = "175";
    char* argv[] = { const_cast<char*>("espeak-ng"), const_cast<char*>("--stdout"), const_cast<char*>("-v"), voice.data(),
        const_cast<char*>("-s"), rate.data(), const_cast<char*>(text.c_str()), nullptr };
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::optional<double> seconds;
    std::string received;
    std::size_t checked = kWavHeaderBytes;
    char chunk[4096];
    while (spawned == 0 && !seconds) {
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        if (::poll(&readable, 1, 10000) <= 0)
            break;
        const ssize_t count = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        received.append(chunk, std::size_t(count));
        for (; checked + 2 <= received.size(); checked += 2) {
            const auto low = std::uint8_t(received[checked]);
            const auto high = std::uint8_t(received[checked + 1]);
            if (audible(std::int16_t(std::uint16_t(low | high << 8)))) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
    }
    ::close(pipeEnds[0]);
    if (spawned == 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return seconds;
}

}
