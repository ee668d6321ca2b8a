// Played sound against a real sound server: a private PulseAudio daemon with a null sink,
// started for the test. The server's own buffering is what a pause lets through and what
// the avatar's mouth runs ahead of, so it must be short.

#include "platform/audio/PulseAudioStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform::audio;

namespace {

std::optional<std::string> findProgram(const std::string& name)
{
    for (const char* folder : { "/usr/bin", "/usr/local/bin", "/bin" }) {
        std::string candidate = std::string(folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// A sound server of the test's own, on a socket in a fresh folder; ended with the object.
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
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The daemon keeps its state in the folder, not in the machine's own.
        std::vector<std::string> environment { "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder, "XDG_CONFIG_HOME=" + m_folder };
        if (const char* path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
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
    bool running() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    std::string address() const { return "unix:" + m_socket; }

private:
    pid_t m_pid { 0 };
    std::string m_folder;
    std::string m_socket;
};

}

TEST(PulseAudioLatency, PlayedSoundIsBufferedForAboutATenthOfASecond)
{
    NullSinkServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio daemon to start (package pulseaudio)";
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);

    PulseStream stream;
    auto opened = openPulseStream("Tellora tests", PA_STREAM_PLAYBACK, "speech", 16000, 1, stream);
    ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
    // Half a second of sound handed over at once: the server takes what its buffer holds
    // and the rest as it plays.
    std::vector<std::int16_t> samples(8000, 0);
    int error = 0;
    ASSERT_EQ(stream.functions->simpleWrite(stream.stream, samples.data(), samples.size() * sizeof(std::int16_t), &error), 0);
    const pa_usec_t latency = stream.functions->simpleGetLatency(stream.stream, &error);
    EXPECT_NE(latency, pa_usec_t(-1));
    EXPECT_LE(latency, 200000u) << "a pause lets through at most a fifth of a second";
    stream.functions->simpleFlush(stream.stream, &error);
    closePulseStream(stream);
    ::unsetenv("PULSE_SERVER");
}
