// How long push-to-talk waits for its words: a 5-second English utterance, spoken by the
// application's own speech service, encoded as the recorder encodes it and recognised
// through the service (upload and result, the model already loaded), beside the
// recogniser's own batch program (pocketsphinx_batch) decoding the same 16 kHz sound as
// one utterance, as the service does. The streaming program (pocketsphinx_continuous)
// normalises as it goes and gets this sound's words wrong, so it is no reference. Each
// side's "word_overlap" counter says how many of the words it got right; a reference that
// gets them wrong is reported as an error. The goal: the service within 1.2 times the
// program, whose run includes loading its model. The service's first answer after its
// start, which loads the model, is the "first_answer_seconds" counter, and beside the
// program's run (both load the model once) "first_answer_ratio".

#include "BenchSupport.h"
#include "LocalServiceBench.h"

#include "speech/ASRSession.h"
#include "speech/LocalSpeechService.h"
#include "speech/SpokenSentence.h"
#include "speechservice/SpeexUpload.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUtterance = "I would like a cup of coffee please and a glass of cold water with my breakfast this morning";
constexpr const char* kTrailer = "83b91c07fa462";
// The first answer loads the model: under the sanitizers on a busy machine it can take far
// longer than a request's usual 30 s.
constexpr double kRecognitionWait = 180;

std::string message(const std::string& code, const std::string& payload)
{
    return "_" + code + "_" + payload + "_" + kTrailer + "_";
}

// The service started once, the utterance spoken by it and recognised once (which loads
// the model), and the 16 kHz sound the service recognises kept as a WAV file.
struct Environment {
    Environment()
    {
        for (const char* key : { "speech.host", "speech.recognition_host" })
            platform::Settings::set(key, "local");
        auto ready = bench::startAndWait<platform::Result<int>>(LocalSpeechService::shared());
        if (!ready || !ready->ok()) {
            failure = "the local speech service did not start";
            return;
        }
        host = LocalSpeechService::shared().hostAndPort().value_or("");
        const auto samples = speechtest::spokenBy(host, kUtterance);
        utteranceSeconds = double(samples.size()) / SpeexEncoder::kSampleRate;
        const platform::Data encoded = speechtest::speexRecording(samples);
        recording.assign(encoded.begin(), encoded.end());
        auto id = speechtest::spoken::fetch(page(), "POST", message("9627500482794", "QRV83"));
        if (!id) {
            failure = "the local speech service gave no connection";
            return;
        }
        connectionId = id->substr(0, id->find("|||"));
        if (!speechtest::spoken::fetch(page(), "POST", message("3523538974664", connectionId + "|es-es-midp"))) {
            failure = "the local speech service refused the language";
            return;
        }
        const auto start = Clock::now();
        firstWords = recognise();
        firstAnswerSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!firstWords) {
            failure = "the local speech service did not recognise the utterance (" + std::to_string(samples.size()) + " samples, "
                + std::to_string(recording.size()) + " bytes, " + std::to_string(firstAnswerSeconds) + " s)";
            return;
        }
        auto wide = speechservice::decodeSpeexUpload(recording);
        if (!wide.ok()) {
            failure = "the recording does not decode again";
            return;
        }
        wavPath = home.root() + "/utterance.wav";
        writeWav(wide.value());
        started = true;
    }
    ~Environment() { LocalSpeechService::shared().stop(); }

    std::string page() const { return "http://" + host + "/47c2d9a0e13b58.html"; }

    // The words of the recording, as the application's session asks for them.
    std::optional<std::string> recognise() const
    {
        std::string servlet = "http://" + host;
        servlet += "/RecServer/servlet/recservlet?name=" + connectionId + "&type=spx";
        if (!speechtest::spoken::fetch(servlet, "POST", std::to_string(recording.size()) + "*" + recording, kRecognitionWait))
            return std::nullopt;
        auto reply = speechtest::spoken::fetch(page(), "POST", message("7152346476278", "A" + connectionId), kRecognitionWait);
        if (!reply)
            return std::nullopt;
        return ASRSession::recognisedText(*reply);
    }

    void writeWav(const std::vector<std::int16_t>& samples) const
    {
        auto le32 = [](std::uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
        auto le16 = [](std::uint16_t v) { return std::string { char(v), char(v >> 8) }; };
        const auto bytes = std::uint32_t(samples.size() * 2);
        std::ofstream out(wavPath, std::ios::binary);
        out << "RIFF" << le32(36 + bytes) << "WAVEfmt " << le32(16) << le16(1) << le16(1) << le32(16000) << le32(32000) << le16(2)
            << le16(16) << "data" << le32(bytes);
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
    }

    bench::ServiceHome home;
    std::string host;
    std::string connectionId;
    std::string recording;
    std::string wavPath;
    std::optional<std::string> firstWords;
    std::string failure;
    double utteranceSeconds { 0 };
    double firstAnswerSeconds { 0 };
    bool started { false };
};

Environment& environment()
{
    static Environment environment;
    return environment;
}

void ServiceRecognisesFiveSeconds(benchmark::State& state)
{
    Environment& env = environment();
    if (!env.started) {
        state.SkipWithError(env.failure.c_str());
        return;
    }
    std::optional<std::string> words;
    for (auto _ : state) {
        const auto start = Clock::now();
        words = env.recognise();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!words) {
            state.SkipWithError("no words");
            return;
        }
    }
    state.counters["utterance_seconds"] = env.utteranceSeconds;
    state.counters["first_answer_seconds"] = env.firstAnswerSeconds;
    state.counters["word_overlap"] = speechtest::wordOverlap(kUtterance, *words);
    state.SetLabel(*words);
}

void BatchOnTheSameAudio(benchmark::State& state)
{
    Environment& env = environment();
    if (!env.started) {
        state.SkipWithError("no utterance");
        return;
    }
    // The model the service loads for English, read from the same place.
    const std::string model = "/usr/share/pocketsphinx/model/en-us";
    const std::string folder = std::filesystem::path(env.wavPath).parent_path().string();
    const std::string name = std::filesystem::path(env.wavPath).stem().string();
    std::ofstream(env.home.root() + "/files.ctl") << name << "\n";
    const std::string command = "pocketsphinx_batch -adcin yes -adchdr 44 -cepdir '" + folder + "' -cepext .wav -ctl '" + env.home.root()
        + "/files.ctl' -hyp '" + env.home.root() + "/words.txt' -hmm " + model + "/en-us -lm " + model + "/en-us.lm.bin -dict " + model
        + "/cmudict-en-us.dict -samprate 16000 -logfn /dev/null";
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (status != 0) {
            state.SkipWithError("pocketsphinx_batch failed (is the pocketsphinx package installed?)");
            return;
        }
    }
    // Both load the model once: the service's first answer beside the program's run.
    state.counters["first_answer_ratio"] = env.firstAnswerSeconds / (total / double(state.iterations()));
    // A line of the hypothesis file: the words, then the file's name and score in brackets.
    std::ifstream words(env.home.root() + "/words.txt");
    std::string line;
    std::getline(words, line);
    line = line.substr(0, line.rfind(" ("));
    const double overlap = speechtest::wordOverlap(kUtterance, line);
    state.counters["word_overlap"] = overlap;
    state.SetLabel(line);
    if (overlap < 0.6)
        state.SkipWithError(("the reference heard other words: " + line).c_str());
}

void registerBenchmarks()
{
    const int repeats = bench::quick() ? 1 : 5;
    benchmark::RegisterBenchmark("ServiceRecognisesFiveSeconds", ServiceRecognisesFiveSeconds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repeats)
        ->ReportAggregatesOnly(false);
    benchmark::RegisterBenchmark("BatchOnTheSameAudio", BatchOnTheSameAudio)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repeats)
        ->ReportAggregatesOnly(false);
}

}

int main(int argc, char** argv)
{
    const std::vector<bench::Goal> goals {
        { "ServiceRecognisesFiveSeconds/iterations:1/manual_time", "BatchOnTheSameAudio/iterations:1/manual_time",
            bench::GoalKind::TimeRatio, 1.2, "recognition through the service within 1.2x pocketsphinx_batch" },
    };
    return bench::run(argc, argv, registerBenchmarks, goals);
}
