#pragma once

// A private sound server for the tests and benchmarks that play through the real sink: a
// PulseAudio daemon with one null sink ("quiet"), on a socket in a fresh folder, and a
// reader of that sink's monitor, which is what a person would have heard.

#include "platform/audio/PulseAudioStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline std::optional<std::string> findProgram(const std::string& name)
{
    for (const char* folder : { "/usr/bin", "/usr/local/bin", "/bin" }) {
        std::string candidate = std::string(folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Points this process's sound-server clients at `address` (PULSE_SERVER) while it lives,
// and gives the variable back its earlier value, or none, however the scope is left.
class PulseServerSetting {
public:
    explicit PulseServerSetting(const std::string& address)
    {
        if (const char* previous = std::getenv("PULSE_SERVER"))
            m_previous = previous;
        ::setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~PulseServerSetting()
    {
        if (m_previous)
            ::setenv("PULSE_SERVER", m_previous->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }
    PulseServerSetting(const PulseServerSetting&) = delete;
    PulseServerSetting& operator=(const PulseServerSetting&) = delete;

private:
    std::optional<std::string> m_previous;
};

// The daemon, ended with the object. Clients find it through PULSE_SERVER=address().
class NullSinkServer {
public:
    NullSinkServer()
    {
        auto program = findProgram("pulseaudio");
        if (!program)
            return;
        char folderTemplate[] = "/tmp/tellora-pulse-XXXXXX";
        if (!::mkdtemp(folderTemplate))
            return;
        m_folder = folderTemplate;
        m_socket = m_folder + "/native";
        std::vector<std::string> arguments { *program, "--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm=yes",
            "--use-pid-file=no", "--system=no", "--load=module-null-sink sink_name=quiet",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + m_socket };
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The daemon keeps its state in the folder, not in the machine's own.
        std::vector<std::string> environment { "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder, "XDG_CONFIG_HOME=" + m_folder };
        if (const char* path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&m_pid, program->c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = 0;
            return;
        }
        // Ready once its socket exists; bounded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(m_socket) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~NullSinkServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    NullSinkServer(const NullSinkServer&) = delete;
    NullSinkServer& operator=(const NullSinkServer&) = delete;

    bool running() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    std::string address() const { return "unix:" + m_socket; }

private:
    pid_t m_pid { 0 };
    std::string m_folder;
    std::string m_socket;
};

// The client library's functions, loaded by opening a stream to the server.
inline const platform::audio::PulseAudioFunctions* soundServerFunctions(std::uint32_t rate)
{
    platform::audio::PulseStream probe;
    if (!platform::audio::openPulseStream("Tellora tests", PA_STREAM_PLAYBACK, "probe", rate, 1, probe).ok())
        return nullptr;
    const platform::audio::PulseAudioFunctions* functions = probe.functions;
    platform::audio::closePulseStream(probe);
    return functions;
}

// The null sink's monitor, read back on a thread of its own in 10 ms pieces: which pieces
// held sound, and when each was read.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    MonitorRecorder(const platform::audio::PulseAudioFunctions& functions, std::uint32_t rate) : m_functions(functions), m_piece(rate / 100)
    {
        const pa_sample_spec spec { PA_SAMPLE_S16LE, rate, 1 };
        pa_buffer_attr attributes {};
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = std::uint32_t(-1);
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(m_piece * sizeof(std::int16_t));
        int error = 0;
        m_stream = functions.simpleNew(
            nullptr, "Tellora tests", PA_STREAM_RECORD, "quiet.monitor", "monitor", &spec, nullptr, &attributes, &error);
        if (m_stream)
            m_thread = std::thread([this] { read(); });
    }
    ~MonitorRecorder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            m_functions.simpleFree(m_stream);
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool recording() const { return m_stream != nullptr; }

    std::size_t piecesRead() const
    {
        std::lock_guard lock(m_mutex);
        return m_pieces.size();
    }
    std::size_t loudPiecesFrom(std::size_t first) const
    {
        std::lock_guard lock(m_mutex);
        return std::size_t(std::count_if(m_pieces.begin() + std::ptrdiff_t(std::min(first, m_pieces.size())), m_pieces.end(),
            [](const Piece& piece) { return piece.loud; }));
    }
    // When the first loud piece from `first` on was read; nothing before one was.
    std::optional<Clock::time_point> firstLoudFrom(std::size_t first) const
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = first; i < m_pieces.size(); ++i) {
            if (m_pieces[i].loud)
                return m_pieces[i].readAt;
        }
        return std::nullopt;
    }

private:
    struct Piece {
        bool loud;
        Clock::time_point readAt;
    };

    void read()
    {
        std::vector<std::int16_t> piece(m_piece);
        while (!m_stop) {
            int error = 0;
            if (m_functions.simpleRead(m_stream, piece.data(), piece.size() * sizeof(std::int16_t), &error) < 0)
                return;
            int loudest = 0;
            for (auto sample : piece)
                loudest = std::max(loudest, std::abs(int(sample)));
            std::lock_guard lock(m_mutex);
            m_pieces.push_back({ loudest > 1000, Clock::now() });
        }
    }

    const platform::audio::PulseAudioFunctions& m_functions;
    std::size_t m_piece;
    pa_simple* m_stream { nullptr };
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<Piece> m_pieces;
};

}
