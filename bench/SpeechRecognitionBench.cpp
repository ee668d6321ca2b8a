// How long push-to-talk waits for its words: an English sentence of about 10 s and one of
// about 55 s (a recording's limit is a minute), spoken by the application's own speech
// service, encoded as the recorder encodes it and recognised through the service (upload
// and result), beside the recogniser a person would run on the same 16 kHz sound, with the
// same model:
//  - cold against cold: the service's first answer after it starts (which loads the model)
//    beside the recogniser's batch program (pocketsphinx_batch, which loads it every run);
//  - warm against warm: a later answer beside the recogniser's library in this process, its
//    model loaded once, decoding the sound as one utterance as the service does.
// Both sides' words are checked against what was said ("word_overlap"): a side that heard
// other words, or a service that heard fewer of them than the recogniser, is an error. The rounds alternate so that both meet the machine
// alike; medians are compared. Goal: at most 1.2x the recogniser, cold and warm, at both lengths.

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

#include <pocketsphinx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTrailer = "83b91c07fa462";
// The first answer loads the model: under the sanitizers on a busy machine it can take far
// longer than a request's usual 30 s.
constexpr double kRecognitionWait = 300;
// The model the service loads for English, read from the same place.
constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us";
// Below this share of the said words a side is taken to have heard something else (the
// recogniser gets about half of a long synthetic sentence right); the service must also
// hear as many as the recogniser, give or take this share.
constexpr double kLeastOverlap = 0.45;
constexpr double kOverlapTolerance = 0.05;

const std::vector<std::string> kSentences {
    "I would like a cup of coffee please and a glass of cold water with my breakfast this morning",
    "the train to the city leaves at seven and the next one comes an hour later",
    "we walked along the river to the old market where the farmers sell bread and cheese",
    "my sister called me last night to tell me about her new house near the park",
    "the children played in the garden until it was dark and then they came inside for dinner",
    "please send me the report before friday so that I can read it over the weekend",
    "the weather was cold and windy but the sun came out in the afternoon",
    "he bought a new car last year and drives it to work every day",
    "the library opens at nine in the morning and closes at six in the evening",
    "she plays the piano every evening after she finishes her homework",
    "we are going to visit our friends in the mountains next month",
};

// About `seconds` of speech: sentences in turn (at the voice's pace, about 2.8 words a
// second).
std::string sentenceOf(double seconds)
{
    std::string text;
    std::size_t words = 0;
    for (std::size_t i = 0; double(words) < seconds * 2.8; ++i) {
        const std::string& sentence = kSentences[i % kSentences.size()];
        text += (text.empty() ? "" : " ") + sentence;
        words += std::size_t(std::count(sentence.begin(), sentence.end(), ' ') + 1);
    }
    return text;
}

std::string message(const std::string& code, const std::string& payload)
{
    return "_" + code + "_" + payload + "_" + kTrailer + "_";
}

// One sentence: what was said, the recording as the recorder uploads it, and the 16 kHz
// sound the service recognises (also kept as a WAV file for the batch program).
struct Utterance {
    std::string said;
    std::string recording;
    std::vector<std::int16_t> samples;
    std::string wavPath;
    double seconds { 0 };
};

void writeWav(const std::string& path, const std::vector<std::int16_t>& samples)
{
    auto le32 = [](std::uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    auto le16 = [](std::uint16_t v) { return std::string { char(v), char(v >> 8) }; };
    const auto bytes = std::uint32_t(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << le32(36 + bytes) << "WAVEfmt " << le32(16) << le16(1) << le16(1) << le32(16000) << le32(32000) << le16(2) << le16(16)
        << "data" << le32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
}

// The service, started anew for each cold round, with a connection that recognises English.
class Service {
public:
    // Starts it (not timed); false when it did not.
    bool start()
    {
        LocalSpeechService::shared().stop();
        auto ready = bench::startAndWait<platform::Result<int>>(LocalSpeechService::shared(), 60);
        if (!ready || !ready->ok())
            return false;
        m_host = LocalSpeechService::shared().hostAndPort().value_or("");
        auto id = speechtest::spoken::fetch(page(), "POST", message("9627500482794", "QRV83"));
        if (!id)
            return false;
        m_connection = id->substr(0, id->find("|||"));
        return speechtest::spoken::fetch(page(), "POST", message("3523538974664", m_connection + "|es-es-midp")).has_value();
    }
    ~Service() { LocalSpeechService::shared().stop(); }

    const std::string& host() const { return m_host; }

    // The words of the recording, as the application's session asks for them.
    std::optional<std::string> recognise(const std::string& recording) const
    {
        std::string servlet = "http://" + m_host + "/RecServer/servlet/recservlet?name=" + m_connection + "&type=spx";
        if (!speechtest::spoken::fetch(servlet, "POST", std::to_string(recording.size()) + "*" + recording, kRecognitionWait))
            return std::nullopt;
        auto reply = speechtest::spoken::fetch(page(), "POST", message("7152346476278", "A" + m_connection), kRecognitionWait);
        if (!reply)
            return std::nullopt;
        return ASRSession::recognisedText(*reply);
    }

private:
    std::string page() const { return "http://" + m_host + "/47c2d9a0e13b58.html"; }

    std::string m_host;
    std::string m_connection;
};

// The recogniser's library with its model loaded once, as the service sets it up.
class WarmRecogniser {
public:
    WarmRecogniser()
    {
        const std::string model = kModel;
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (model + "/en-us").c_str(), "-lm", (model + "/en-us.lm.bin").c_str(),
            "-dict", (model + "/cmudict-en-us.dict").c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
        if (m_config)
            m_decoder = ps_init(m_config);
    }
    ~WarmRecogniser()
    {
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
    }
    WarmRecogniser(const WarmRecogniser&) = delete;
    WarmRecogniser& operator=(const WarmRecogniser&) = delete;

    std::optional<std::string> recognise(const std::vector<std::int16_t>& samples)
    {
        if (!m_decoder || ps_start_utt(m_decoder) < 0)
            return std::nullopt;
        ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, TRUE);
        ps_end_utt(m_decoder);
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(m_decoder, &score);
        return hypothesis ? std::optional<std::string>(hypothesis) : std::nullopt;
    }

private:
    cmd_ln_t* m_config { nullptr };
    ps_decoder_t* m_decoder { nullptr };
};

// The batch program on the WAV file: its words, or nothing when it did not run.
std::optional<std::string> batchProgram(const Utterance& utterance, const std::string& folder)
{
    const std::string model = kModel;
    const std::filesystem::path wav(utterance.wavPath);
    std::ofstream(folder + "/files.ctl") << wav.stem().string() << "\n";
    const std::string command = "pocketsphinx_batch -adcin yes -adchdr 44 -cepdir '" + wav.parent_path().string() + "' -cepext .wav -ctl '"
        + folder + "/files.ctl' -hyp '" + folder + "/words.txt' -hmm " + model + "/en-us -lm " + model + "/en-us.lm.bin -dict " + model
        + "/cmudict-en-us.dict -samprate 16000 -logfn /dev/null";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    // A line of the hypothesis file: the words, then the file's name and score in brackets.
    std::ifstream words(folder + "/words.txt");
    std::string line;
    std::getline(words, line);
    return line.substr(0, line.rfind(" ("));
}

// Seconds of `work`, and its words checked against what was said.
template<typename Work>
std::optional<double> timedWords(Work work, const std::string& said, double& overlap, std::string& heard)
{
    const auto start = Clock::now();
    std::optional<std::string> words = work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!words)
        return std::nullopt;
    heard = *words;
    overlap = speechtest::wordOverlap(said, *words);
    return seconds;
}

void Recognition(benchmark::State& state)
{
    static bench::ServiceHome home;
    for (const char* key : { "speech.host", "speech.recognition_host" })
        platform::Settings::set(key, "local");
    Service service;
    if (!service.start()) {
        state.SkipWithError("the local speech service did not start");
        return;
    }
    Utterance utterance;
    utterance.said = sentenceOf(double(state.range(0)) * (bench::quick() ? 0.3 : 1));
    utterance.samples = speechtest::spokenBy(service.host(), utterance.said);
    const platform::Data encoded = speechtest::speexRecording(utterance.samples);
    utterance.recording.assign(encoded.begin(), encoded.end());
    // The sound as the service hears it, for the other side too.
    auto heardByService = speechservice::decodeSpeexUpload(utterance.recording);
    if (utterance.samples.empty() || !heardByService.ok()) {
        state.SkipWithError("the sentence could not be spoken and recorded");
        return;
    }
    utterance.samples = heardByService.value();
    utterance.seconds = double(utterance.samples.size()) / speechservice::kRecognitionSampleRate;
    utterance.wavPath = home.root() + "/utterance-" + std::to_string(state.range(0)) + ".wav";
    writeWav(utterance.wavPath, utterance.samples);

    const int coldRounds = bench::quick() ? 1 : 3;
    const int warmRounds = bench::quick() ? 1 : 5;
    std::vector<double> oursCold, referenceCold, oursWarm, referenceWarm;
    double oursOverlap = 1, referenceOverlap = 1;
    std::string oursHeard, referenceHeard;
    auto check = [&](std::optional<double> ours, std::optional<double> reference) {
        if (!ours || !reference) {
            state.SkipWithError(ours ? "the recogniser gave no words" : "the service gave no words");
            return false;
        }
        if (oursOverlap < kLeastOverlap || referenceOverlap < kLeastOverlap || oursOverlap < referenceOverlap - kOverlapTolerance) {
            const std::string failure = "words heard right: the service " + std::to_string(oursOverlap) + " (" + oursHeard
                + "), the recogniser " + std::to_string(referenceOverlap) + " (" + referenceHeard + ")";
            state.SkipWithError(failure.c_str());
            return false;
        }
        return true;
    };
    WarmRecogniser warm;
    for (auto _ : state) {
        for (int round = 0; round < coldRounds; ++round) {
            if (!service.start()) {
                state.SkipWithError("the local speech service did not start again");
                return;
            }
            auto ours = timedWords([&] { return service.recognise(utterance.recording); }, utterance.said, oursOverlap, oursHeard);
            auto reference
                = timedWords([&] { return batchProgram(utterance, home.root()); }, utterance.said, referenceOverlap, referenceHeard);
            if (!check(ours, reference))
                return;
            oursCold.push_back(*ours);
            referenceCold.push_back(*reference);
        }
        (void)warm.recognise(utterance.samples);
        for (int round = 0; round < warmRounds; ++round) {
            auto ours = timedWords([&] { return service.recognise(utterance.recording); }, utterance.said, oursOverlap, oursHeard);
            auto reference
                = timedWords([&] { return warm.recognise(utterance.samples); }, utterance.said, referenceOverlap, referenceHeard);
            if (!check(ours, reference))
                return;
            oursWarm.push_back(*ours);
            referenceWarm.push_back(*reference);
        }
    }
    state.counters["utterance_seconds"] = utterance.seconds;
    state.counters["word_overlap"] = oursOverlap;
    state.counters["reference_word_overlap"] = referenceOverlap;
    bench::reportBeside(state, "cold", oursCold, referenceCold);
    bench::reportBeside(state, "warm", oursWarm, referenceWarm);
    state.SetLabel(oursHeard);
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("Recognition", Recognition)->Arg(10)->Arg(55)->Iterations(1)->Unit(benchmark::kMillisecond);
}

}

int main(int argc, char** argv)
{
    const std::vector<bench::Goal> goals {
        { "Recognition/10/iterations:1", "cold_ratio", bench::GoalKind::Counter, 1.2, "10 s, cold: at most 1.2x pocketsphinx_batch" },
        { "Recognition/10/iterations:1", "warm_ratio", bench::GoalKind::Counter, 1.2, "10 s, warm: at most 1.2x pocketsphinx loaded" },
        { "Recognition/55/iterations:1", "cold_ratio", bench::GoalKind::Counter, 1.2, "55 s, cold: at most 1.2x pocketsphinx_batch" },
        { "Recognition/55/iterations:1", "warm_ratio", bench::GoalKind::Counter, 1.2, "55 s, warm: at most 1.2x pocketsphinx loaded" },
    };
    return bench::run(argc, argv, registerBenchmarks, goals);
}
