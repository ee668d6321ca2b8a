// How soon read-aloud speaks: from the read request (the text-to-speech message to the
// application's own speech service) to the first sound reaching the sound device, for a
// 2,000-character text, beside how soon the synthesiser's own command line
// (`espeak-ng --stdout`) hands over its first sound for the same text. The goal: the first
// sound within 60 ms of the request.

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

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFirstSoundBudgetSeconds = 0.060;
constexpr int kRounds = 7;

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
    double toFirstWrite { 0 }; // the first sound at the device
};

// Seconds from the request to the sound's URL and to the first write at the sound device;
// nothing when it failed. The sound then plays out (the recording device takes it at
// once), so that the service has finished making it before the next read asks for
// another.
std::optional<FirstSound> firstSound(const std::string& message)
{
    auto record = std::make_shared<platform::audio::RecordingSink::Record>();
    platform::audio::setOutputSinkFactory([record] { return std::make_unique<platform::audio::RecordingSink>(record); });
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
    if (!record->waitForWrites(1, 30))
        return std::nullopt;
    times.toFirstWrite = std::chrono::duration<double>(Clock::now() - start).count();
    if (!bench::serveUntil([&] { return streamer->isFinished(); }, 60) || streamer->hasFailed())
        return std::nullopt;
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
    double toSoundURL = 0;
    for (auto _ : state) {
        auto times = firstSound(message);
        if (!times) {
            state.SkipWithError("no sound");
            return;
        }
        state.SetIterationTime(times->toFirstWrite);
        toSoundURL += times->toSoundURL;
    }
    // How much of the wait is the service's answer; the rest is the player's.
    state.counters["sound_url_ms"] = 1000 * toSoundURL / double(state.iterations());
}

void EspeakNgFirstSound(benchmark::State& state)
{
    const std::string text = bench::twoThousandCharacters();
    for (auto _ : state) {
        auto seconds = bench::espeakFirstSound(text);
        if (!seconds) {
            state.SkipWithError("espeak-ng --stdout gave no sound (is espeak-ng installed?)");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

int reads()
{
    return bench::quick() ? 1 : kRounds;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("ReadRequestToFirstSound", ReadRequestToFirstSound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(reads());
    benchmark::RegisterBenchmark("EspeakNgFirstSound", EspeakNgFirstSound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(reads());
}

}

int main(int argc, char** argv)
{
    // The goal names the run's iteration count, which the quick mode changes.
    const bool quick = std::any_of(argv + 1, argv + argc, [](const char* argument) { return std::strcmp(argument, "--quick") == 0; });
    const std::string ours = "ReadRequestToFirstSound/iterations:" + std::to_string(quick ? 1 : kRounds) + "/manual_time";
    const std::vector<bench::Goal> goals {
        { ours, "budget", bench::GoalKind::Seconds, kFirstSoundBudgetSeconds, "first sound within 60 ms of the read request" },
    };
    return bench::run(argc, argv, registerBenchmarks, goals);
}
