// How soon read-aloud speaks: from the read request (the text-to-speech message to the
// application's own speech service) to the first audible sample (see
// ReadAloudBenchSupport.h) reaching the sound device, for a 2,000-character text, beside
// how soon the synthesiser's own command line (`espeak-ng --stdout`) hands over its first
// audible sample for the same text, run right after each read. The goal: at most 1.2x the
// command line's, median.

#include "BenchSupport.h"
#include "LocalServiceBench.h"
#include "ReadAloudBenchSupport.h"

#include "speech/AudioStreamer.h"
#include "speech/LocalSpeechService.h"
#include "speech/ReadAloudText.h"
#include "speech/SessionBase.h"
#include "speech/SpeechPlatform.h"
#include "speech/TTSSession.h"

#include "platform/audio/AudioSink.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFirstSoundRatio = 1.2;
constexpr int kRounds = 7;

// Stamps the write that holds the first audible sample.
class LoudSink final : public platform::audio::AudioSink {
public:
    LoudSink(std::shared_ptr<std::optional<Clock::time_point>> loudAt, std::unique_ptr<platform::audio::AudioSink> sink)
        : m_loudAt(std::move(loudAt)),
          m_sink(std::move(sink))
    {
    }
    platform::Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override { return m_sink->open(sampleRate, channels); }
    platform::Result<void> write(const std::int16_t* samples, std::size_t frames) override
    {
        // The sink has one channel here (the service's sound is mono).
        if (!*m_loudAt && std::any_of(samples, samples + frames, bench::audible))
            *m_loudAt = Clock::now();
        return m_sink->write(samples, frames);
    }
    void discard() override { m_sink->discard(); }
    void drain() override { m_sink->drain(); }
    void close() override { m_sink->close(); }

private:
    std::shared_ptr<std::optional<Clock::time_point>> m_loudAt;
    std::unique_ptr<platform::audio::AudioSink> m_sink;
};

struct Listener : TTSSessionListener {
    void ttsSession_conversionCompletedWithStatus_andText(TTSSession&, int status, const std::string& text) override
    {
        reply = status == 0 ? std::optional<std::string>(text) : std::nullopt;
        done = true;
    }
    std::optional<std::string> reply;
    bool done { false };
};

// The service started and one read made (as after the first read of a run: the service
// and the sound decoder are loaded), every folder under a fresh root.
struct Environment {
    Environment()
    {
        platform::Settings::set("speech.host", "local");
        auto ready = bench::startAndWait<platform::Result<int>>(LocalSpeechService::shared());
        started = ready && ready->ok();
    }
    ~Environment() { LocalSpeechService::shared().stop(); }

    bench::ServiceHome home;
    bool started { false };
};

struct FirstSound {
    double toSoundURL { 0 }; // the service's answer naming the sound
    double toFirstWrite { 0 }; // the first audible sample at the device
};

// Seconds from the request to the sound's URL and to the first audible sample written to
// the sound device; nothing when it failed. The sound then plays out (the recording device
// takes it at once), so that the service has finished making it before the next read asks
// for another.
std::optional<FirstSound> firstSound(const std::string& message)
{
    auto record = std::make_shared<platform::audio::RecordingSink::Record>();
    auto loudAt = std::make_shared<std::optional<Clock::time_point>>();
    platform::audio::setOutputSinkFactory(
        [record, loudAt] { return std::make_unique<LoudSink>(loudAt, std::make_unique<platform::audio::RecordingSink>(record)); });
    auto session = TTSSession::create();
    auto listener = std::make_shared<Listener>();
    const auto start = Clock::now();
    session->startConvertingText_format_delegate(message, 0, listener);
    if (!bench::serveUntil([&] { return listener->done; }, 30) || !listener->reply)
        return std::nullopt;
    FirstSound times;
    times.toSoundURL = std::chrono::duration<double>(Clock::now() - start).count();
    auto url = SpeechPlatform::acceptedSoundURL(*listener->reply);
    if (!url)
        return std::nullopt;
    auto streamer = AudioStreamer::initWithURL(*url);
    streamer->start();
    if (!bench::serveUntil([&] { return streamer->isFinished(); }, 60) || streamer->hasFailed() || !*loudAt)
        return std::nullopt;
    times.toFirstWrite = std::chrono::duration<double>(**loudAt - start).count();
    return times;
}

void ReadRequestToFirstSound(benchmark::State& state)
{
    static Environment environment;
    const std::string text = bench::twoThousandCharacters();
    // The message exactly as the read-aloud road sends the first part.
    const std::string message = ReadAloudText::message(text, "EnglishUs", "EnglishUs", "Susan", "40").text;
    static const bool warmed = environment.started && firstSound(message).has_value();
    if (!warmed) {
        state.SkipWithError("the local speech service did not start or made no sound");
        return;
    }
    std::vector<double> ours;
    std::vector<double> espeak;
    double toSoundURL = 0;
    for (auto _ : state) {
        for (int round = 0; round < (bench::quick() ? 1 : kRounds); ++round) {
            auto times = firstSound(message);
            auto reference = bench::espeakFirstSound(text);
            if (!times || !reference) {
                state.SkipWithError(times ? "espeak-ng --stdout gave no audible sound (is espeak-ng installed?)" : "no audible sound");
                return;
            }
            ours.push_back(times->toFirstWrite);
            espeak.push_back(*reference);
            toSoundURL += times->toSoundURL;
        }
    }
    // How much of the wait is the service's answer; the rest is the player's.
    state.counters["sound_url_ms"] = 1000 * toSoundURL / double(ours.size());
    bench::reportBeside(state, "first_sound", ours, espeak);
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("ReadRequestToFirstSound", ReadRequestToFirstSound)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "ReadRequestToFirstSound/iterations:1", "first_sound_ratio", bench::GoalKind::Counter, kFirstSoundRatio,
        "read request to the first audible sample written, median: at most 1.2x espeak-ng's command line" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
