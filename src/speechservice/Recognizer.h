#pragma once

// Recognizer: speech to text with the installed recognition models. A language's model
// is loaded the first time a recording in that language comes (loading takes seconds,
// so a service that is only asked to speak never loads one) and then serves every later
// recording of this start. The recogniser's decoder is not safe to share between threads:
// each recording decodes on a decoder of its own, kept for later recordings once it is
// done, so a short recording never waits for a long one. At most kMaxRecognitions
// recordings run at once (as many decoders per language at most), and a further one is
// turned away.
//
// The session's language picks the model. The application's sessions all name one
// platform profile, "es-es-midp", whatever the person speaks; that profile is heard in
// the service's own language, American English. Any other tag ("fr-fr", "de") names its
// language, served by the model of that tag or of its first part, or by none.

#include "speechservice/RecognitionModels.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace speechservice {

class Recognizer {
public:
    static constexpr std::size_t kMaxRecognitions = 4;
    static constexpr std::string_view kOwnLanguage = "en-us";
    static constexpr std::string_view kApplicationProfile = "es-es-midp";

    enum class Outcome {
        Recognised,
        // Nothing to recognise: silence, too short, no words heard, or no model for the
        // language.
        NotRecognised,
        // Too many recordings at once.
        Busy,
        // The language's model could not be loaded.
        Failed,
    };
    struct Answer {
        Outcome outcome;
        // The words heard, lower case, separated by single spaces.
        std::string text;
    };

    explicit Recognizer(std::vector<RecognitionModel> models);
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // The language tag whose model serves a session language, or empty.
    std::string languageFor(std::string_view sessionLanguage) const;
    // `samples`: 16 kHz mono.
    Answer recognize(std::string_view sessionLanguage, const std::vector<std::int16_t>& samples);
    // How many models this start has loaded (a language's first decoder loads it).
    unsigned loads() const { return m_loads; }
    // How many recordings are being decoded now.
    std::size_t decoding() const { return m_decoding; }

private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::atomic<std::size_t> m_running { 0 };
    std::atomic<unsigned> m_loads { 0 };
    std::atomic<std::size_t> m_decoding { 0 };
};

// Whether the samples hold nothing a recogniser could hear (too short or too quiet).
bool holdsNoSpeech(const std::vector<std::int16_t>& samples);

}
