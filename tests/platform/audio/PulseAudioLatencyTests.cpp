// Played sound against a real sound server: a private PulseAudio daemon with a null sink,
// started for the test. The server's own buffering is what a pause lets through and what
// the avatar's mouth runs ahead of, so it must be short; the queue's meter reads what has
// been heard, and a pause is heard at once. What a person hears is read back from the
// null sink's monitor.

#include "platform/audio/AudioQueue.h"
#include "platform/audio/PulseAudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform::audio;
using Clock = std::chrono::steady_clock;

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
    bool running() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    std::string address() const { return "unix:" + m_socket; }

private:
    pid_t m_pid { 0 };
    std::string m_folder;
    std::string m_socket;
};

constexpr std::uint32_t kRate = 16000;
// The monitor is read back in pieces of this many frames (10 ms).
constexpr std::size_t kPiece = kRate / 100;

// Waits (bounded) for a condition that real playing makes true.
bool waitUntil(const std::function<bool()>& condition, double seconds = 10)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 400 Hz square wave (a low tone survives the server's resampling), or silence.
std::vector<std::int16_t> tone(std::size_t frames, std::int16_t amplitude)
{
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = (i / 20) % 2 ? std::int16_t(-amplitude) : amplitude;
    return samples;
}

// A metered queue playing to the sound server, with the samples as its one buffer.
std::shared_ptr<AudioQueue> queueWith(const std::vector<std::int16_t>& samples)
{
    AudioStreamBasicDescription format;
    format.mSampleRate = kRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBitsPerChannel = 16;
    format.mChannelsPerFrame = 1;
    format.mBytesPerFrame = format.mBytesPerPacket = 2;
    format.mFramesPerPacket = 1;
    std::shared_ptr<AudioQueue> queue;
    if (AudioQueue::newOutput(
            format, [](AudioQueue&, AudioQueueBuffer*) {}, queue, makePulseAudioSink("Tellora tests"))
        != noErr)
        return nullptr;
    AudioQueueBuffer* buffer = nullptr;
    const auto bytes = std::uint32_t(samples.size() * sizeof(std::int16_t));
    if (queue->allocateBuffer(bytes, &buffer) != noErr)
        return nullptr;
    std::memcpy(buffer->mAudioData, samples.data(), bytes);
    buffer->mAudioDataByteSize = bytes;
    if (queue->enqueueBuffer(buffer, 0, nullptr) != noErr || queue->setLevelMeteringEnabled(true) != noErr)
        return nullptr;
    return queue;
}

float meterNow(AudioQueue& queue)
{
    std::vector<AudioQueueLevelMeterState> levels;
    return queue.currentLevelMeter(levels) == noErr && !levels.empty() ? levels[0].mAveragePower : -1.0f;
}

// The null sink's monitor, read back on a thread of its own in 10 ms pieces: which pieces
// held sound.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const PulseAudioFunctions& functions) : m_functions(functions)
    {
        const pa_sample_spec spec { PA_SAMPLE_S16LE, kRate, 1 };
        pa_buffer_attr attributes {};
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = std::uint32_t(-1);
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(kPiece * sizeof(std::int16_t));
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
    bool recording() const { return m_stream != nullptr; }

    std::size_t piecesRead() const
    {
        std::lock_guard lock(m_mutex);
        return m_loud.size();
    }
    std::size_t loudPiecesFrom(std::size_t first) const
    {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (std::size_t i = first; i < m_loud.size(); ++i)
            count += m_loud[i];
        return count;
    }

private:
    void read()
    {
        std::vector<std::int16_t> piece(kPiece);
        while (!m_stop) {
            int error = 0;
            if (m_functions.simpleRead(m_stream, piece.data(), piece.size() * sizeof(std::int16_t), &error) < 0)
                return;
            int loudest = 0;
            for (auto sample : piece)
                loudest = std::max(loudest, std::abs(int(sample)));
            std::lock_guard lock(m_mutex);
            m_loud.push_back(loudest > 1000);
        }
    }

    const PulseAudioFunctions& m_functions;
    pa_simple* m_stream { nullptr };
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<bool> m_loud;
};

// The client library's functions, loaded by opening a stream to the server.
const PulseAudioFunctions* soundServerFunctions()
{
    PulseStream probe;
    if (!openPulseStream("Tellora tests", PA_STREAM_PLAYBACK, "probe", kRate, 1, probe).ok())
        return nullptr;
    const PulseAudioFunctions* functions = probe.functions;
    closePulseStream(probe);
    return functions;
}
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

// The avatar's mouth reads the meter: it must show the piece of sound being heard, not the
// buffer just handed to the server.
TEST(PulseAudioLatency, TheMeterFollowsWhatHasBeenHeard)
{
    NullSinkServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio daemon to start (package pulseaudio)";
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);

    // Six tenths of a second of silence, then as long a tone.
    auto samples = tone(kRate * 6 / 10, 0);
    const auto voice = tone(kRate * 6 / 10, 16000);
    samples.insert(samples.end(), voice.begin(), voice.end());
    auto queue = queueWith(samples);
    ASSERT_TRUE(queue);
    const auto started = Clock::now();
    ASSERT_EQ(queue->start(), noErr);
    ASSERT_TRUE(waitUntil([&] { return meterNow(*queue) > 0.1f; })) << "the tone reaches the meter";
    EXPECT_GE(secondsSince(started), 0.45) << "the meter rose before the silence in front of the tone was heard";
    EXPECT_NEAR(meterNow(*queue), 0.49, 0.05);
    ASSERT_TRUE(waitUntil([&] { return meterNow(*queue) == 0.0f; })) << "the meter falls once the tone has been heard";
    EXPECT_GE(secondsSince(started), 1.05);
    queue->dispose(true);
    ::unsetenv("PULSE_SERVER");
}

// Pause is heard at once: what was handed to the server before it runs out, and no more.
TEST(PulseAudioLatency, PauseSilencesTheSoundWithinAFifthOfASecond)
{
    NullSinkServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio daemon to start (package pulseaudio)";
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    const PulseAudioFunctions* functions = soundServerFunctions();
    ASSERT_TRUE(functions);
    MonitorRecorder monitor(*functions);
    ASSERT_TRUE(monitor.recording());

    // Three seconds of tone in one buffer.
    auto queue = queueWith(tone(kRate * 3, 16000));
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->start(), noErr);
    ASSERT_TRUE(waitUntil([&] { return monitor.loudPiecesFrom(0) >= 10; })) << "the tone is heard";

    ASSERT_EQ(queue->pause(), noErr);
    // Sound heard before the pause but not read back yet counts as after it: the bound
    // errs on the strict side.
    const std::size_t pausedAt = monitor.piecesRead();
    // Half a second of what the sink plays after the pause.
    ASSERT_TRUE(waitUntil([&] { return monitor.piecesRead() >= pausedAt + 50; }));
    EXPECT_LE(monitor.loudPiecesFrom(pausedAt), 20u) << "more than a fifth of a second was heard after the pause";
    EXPECT_EQ(monitor.loudPiecesFrom(pausedAt + 30), 0u) << "the sound stopped";

    // Playing on resumes the tone.
    const std::size_t resumedAt = monitor.piecesRead();
    ASSERT_EQ(queue->start(), noErr);
    EXPECT_TRUE(waitUntil([&] { return monitor.loudPiecesFrom(resumedAt) >= 10; }));
    queue->dispose(true);
    ::unsetenv("PULSE_SERVER");
}
