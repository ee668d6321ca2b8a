#include "speechservice/Recognizer.h"

#include "speechservice/SpeexUpload.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace speechservice {

namespace {

// A tenth of a second is shorter than any word.
constexpr std::size_t kShortestSpeech = kRecognitionSampleRate / 10;
// Below this peak a recording is the quiet of a room: about -40 dB of full scale.
constexpr int kQuietestPeak = 330;

std::string lowerTag(std::string_view tag)
{
    std::string lower;
    for (char c : tag)
        lower += c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The decoder's words as the reply carries them: letters, digits and apostrophes, one
// space between words (nothing that could be taken for the reply's own "__" or "::").
std::string cleanWords(const char* hypothesis)
{
    std::string words;
    bool gap = false;
    for (const char* c = hypothesis; c && *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch) || ch == '\'') {
            if (gap && !words.empty())
                words += ' ';
            words += char(std::tolower(ch));
            gap = false;
        } else {
            gap = true;
        }
    }
    return words;
}

}

// One language's decoders. A decoder serves one recording at a time: a recording takes an
// idle one, or has one of its own made while fewer than kMaxRecognitions exist, so no
// admitted recording waits for another's decoding (a long one takes a minute or more).
struct Recognizer::Slot {
    RecognitionModel model;
    // Guards what follows; never held while a decoder loads or decodes.
    std::mutex mutex;
    std::vector<std::pair<cmd_ln_t*, ps_decoder_t*>> made;
    std::vector<ps_decoder_t*> idle;
    bool loadFailed { false };

    ~Slot()
    {
        for (auto [config, decoder] : made) {
            ps_free(decoder);
            cmd_ln_free_r(config);
        }
    }

    // A decoder for one recording, or null when the model cannot be loaded. `loaded` says
    // whether this call loaded the language's first one.
    ps_decoder_t* take(bool& loaded)
    {
        loaded = false;
        {
            std::lock_guard lock(mutex);
            if (loadFailed)
                return nullptr;
            if (!idle.empty()) {
                ps_decoder_t* decoder = idle.back();
                idle.pop_back();
                return decoder;
            }
        }
        // The recogniser's progress lines would fill the service's standard error.
        err_set_logfp(nullptr);
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm", model.languageModel.c_str(),
            "-dict", model.dictionary.c_str(), "-samprate", "16000", nullptr);
        ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
        std::lock_guard lock(mutex);
        if (!decoder) {
            if (config)
                cmd_ln_free_r(config);
            loadFailed = made.empty();
            return nullptr;
        }
        loaded = made.empty();
        made.emplace_back(config, decoder);
        return decoder;
    }

    void giveBack(ps_decoder_t* decoder)
    {
        std::lock_guard lock(mutex);
        idle.push_back(decoder);
    }
};

Recognizer::Recognizer(std::vector<RecognitionModel> models)
{
    for (auto& model : models) {
        auto slot = std::make_unique<Slot>();
        slot->model = std::move(model);
        m_slots.push_back(std::move(slot));
    }
}

Recognizer::~Recognizer() = default;

std::string Recognizer::languageFor(std::string_view sessionLanguage) const
{
    std::string tag = lowerTag(sessionLanguage);
    if (tag.empty() || tag == kApplicationProfile)
        tag = kOwnLanguage;
    for (const auto& slot : m_slots) {
        if (slot->model.language == tag)
            return slot->model.language;
    }
    const std::string primary = tag.substr(0, tag.find('-'));
    for (const auto& slot : m_slots) {
        if (slot->model.language.substr(0, slot->model.language.find('-')) == primary)
            return slot->model.language;
    }
    return {};
}

Recognizer::Answer Recognizer::recognize(std::string_view sessionLanguage, const std::vector<std::int16_t>& samples)
{
    const std::string language = languageFor(sessionLanguage);
    if (language.empty() || holdsNoSpeech(samples))
        return { Outcome::NotRecognised, {} };
    auto found = std::find_if(m_slots.begin(), m_slots.end(), [&](const auto& slot) { return slot->model.language == language; });
    Slot& slot = **found;

    if (m_running.fetch_add(1) >= kMaxRecognitions) {
        m_running.fetch_sub(1);
        return { Outcome::Busy, {} };
    }
    struct Leave {
        std::atomic<std::size_t>& running;
        ~Leave() { running.fetch_sub(1); }
    } leave { m_running };

    bool loaded = false;
    ps_decoder_t* decoder = slot.take(loaded);
    if (!decoder)
        return { Outcome::Failed, {} };
    if (loaded)
        ++m_loads;
    struct GiveBack {
        Slot& slot;
        ps_decoder_t* decoder;
        ~GiveBack() { slot.giveBack(decoder); }
    } giveBack { slot, decoder };
    ++m_decoding;
    struct Done {
        std::atomic<std::size_t>& decoding;
        ~Done() { decoding.fetch_sub(1); }
    } done { m_decoding };
    if (ps_start_utt(decoder) < 0)
        return { Outcome::Failed, {} };
    // The whole recording is there: the decoder may normalise over all of it at once,
    // which a stream's first words would miss.
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    int32 score = 0;
    std::string words = cleanWords(ps_get_hyp(decoder, &score));
    if (words.empty())
        return { Outcome::NotRecognised, {} };
    return { Outcome::Recognised, std::move(words) };
}

bool holdsNoSpeech(const std::vector<std::int16_t>& samples)
{
    if (samples.size() < kShortestSpeech)
        return true;
    int peak = 0;
    for (std::int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    return peak < kQuietestPeak;
}

}
