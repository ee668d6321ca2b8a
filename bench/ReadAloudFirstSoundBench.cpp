// How soon read-aloud speaks: from the read request (the text-to-speech message to the
// application's own speech service) to the first sound buffer reaching the sound device,
// for a 2,000-character text, beside the synthesiser alone turning the same text into a
// WAV file. The goal: the first sound within 1.5 times the synthesiser's time; the
// "ratio" counter of ReadRequestToFirstSoundBuffer says where it stands.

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

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string twoThousandCharacters()
{
    const std::string paragraph = "The library keeps bookmarks, pages saved for reading later, feeds and documents. "
                                  "Each of them opens from its icon in the launcher, and a document can be read aloud "
                                  "while the avatar moves its face to the sound. ";
    std::string text;
    while (text.size() < 2000)
        text += paragraph;
    return text.substr(0, 2000);
}

bool serve(const std::function<bool()>& done, double seconds)
{
    auto loop = platform::RunLoop::current();
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 0.002, true);
    }
    return true;
}

struct Listener : TTSSessionListener {
    void ttsSession_conversionCompletedWithStatus_andText(TTSSession&, int status, const std::string& text) override
    {
        reply = status == 0 ? std::optional<std::string>(text) : std::nullopt;
        done = true;
    }
    std::optional<std::string> reply;
    bool done { false };
};

// The synthesiser alone: the whole text to a WAV file, in this process.
int wavSamples = 0;
std::FILE* wavFile = nullptr;
int writeWav(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0) {
        std::fwrite(samples, sizeof(short), std::size_t(count), wavFile);
        wavSamples += count;
    }
    return 0;
}

double synthesiseToWav(const std::string& text, const std::string& path)
{
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    espeak_SetSynthCallback(writeWav);
    espeak_SetVoiceByName("en-us+f3");
    espeak_SetParameter(espeakRATE, 175, 0);
    const auto start = Clock::now();
    wavFile = std::fopen(path.c_str(), "wb");
    char header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
    std::fwrite(header, 1, sizeof header, wavFile);
    wavSamples = 0;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    std::fclose(wavFile);
    benchmark::DoNotOptimize(rate);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The service started once (as after the first read of a run), the sound device a
// recording sink, every folder under a fresh root.
struct Environment {
    Environment()
    {
        char pattern[] = "/tmp/tellora-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        platform::Folders::setRoot(root);
        platform::RunLoop::makeCurrentThreadMain();
        platform::Settings::set("speech.host", "local");
        record = std::make_shared<platform::audio::RecordingSink::Record>();
        platform::audio::setOutputSinkFactory([record = record] { return std::make_unique<platform::audio::RecordingSink>(record); });
        std::optional<platform::Result<int>> ready;
        LocalSpeechService::shared().whenReady([&](const platform::Result<int>& outcome) { ready = outcome; });
        serve([&] { return ready.has_value(); }, 30);
        started = ready && ready->ok();
    }
    ~Environment()
    {
        LocalSpeechService::shared().stop();
        std::filesystem::remove_all(root);
    }

    std::string root;
    bool started { false };
    std::shared_ptr<platform::audio::RecordingSink::Record> record;
};

// Seconds from the request to the first buffer at the sink; nothing when it failed.
std::optional<double> firstSound(Environment& environment, const std::string& message)
{
    auto session = TTSSession::create();
    auto listener = std::make_shared<Listener>();
    const std::size_t writesBefore = environment.record->writes();
    const auto start = Clock::now();
    session->startConvertingText_format_delegate(message, 0, listener);
    if (!serve([&] { return listener->done; }, 30) || !listener->reply)
        return std::nullopt;
    auto url = SpeechPlatform::acceptedSoundURL(*listener->reply);
    if (!url)
        return std::nullopt;
    auto streamer = AudioStreamer::initWithURL(*url);
    streamer->start();
    if (!environment.record->waitForWrites(writesBefore + 1, 30))
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    streamer->stop();
    serve([&] { return streamer->isFinished(); }, 10);
    return seconds;
}

void ReadRequestToFirstSoundBuffer(benchmark::State& state)
{
    static Environment environment;
    if (!environment.started) {
        state.SkipWithError("the local speech service did not start");
        return;
    }
    const std::string text = twoThousandCharacters();
    // The message exactly as the read-aloud road sends the first part.
    const std::string message = ReadAloudText::message(text, "EnglishUs", "EnglishUs", "Susan", "40").text;
    double total = 0;
    for (auto _ : state) {
        auto seconds = firstSound(environment, message);
        if (!seconds) {
            state.SkipWithError("no sound");
            return;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
    }
    // The synthesiser alone on the same text, best of three.
    double wav = 1e9;
    for (int i = 0; i < 3; ++i)
        wav = std::min(wav, synthesiseToWav(text, environment.root + "/alone.wav"));
    state.counters["wav_seconds"] = wav;
    state.counters["ratio"] = (total / double(state.iterations())) / wav;
}
BENCHMARK(ReadRequestToFirstSoundBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SynthesiserAloneToWav(benchmark::State& state)
{
    const std::string text = twoThousandCharacters();
    char pattern[] = "/tmp/tellora-bench-wav-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    for (auto _ : state)
        state.SetIterationTime(synthesiseToWav(text, folder + "/alone.wav"));
    std::filesystem::remove_all(folder);
}
BENCHMARK(SynthesiserAloneToWav)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}

BENCHMARK_MAIN();
