/*
 * Asks CLD2 for a text's language and reduces the answer to a code, the top language's percentage
 * as confidence, and CLD2's reliability flag.
 */
#include "translateservice/LanguageDetector.h"

#include <cld2/internal/lang_script.h>
#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>

namespace translateservice {

DetectedLanguage detectLanguage(std::string_view text)
{
    // CLD2 takes the length as an int.
    if (text.size() > INT_MAX)
        text = text.substr(0, INT_MAX);
    CLD2::CLDHints hints { nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE };
    CLD2::Language top3[3];
    int percent3[3] = {};
    double scores3[3] = {};
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        text.data(), int(text.size()), true, &hints, 0, top3, percent3, scores3, nullptr, &textBytes, &reliable, &validPrefix);
    // When the UTF-8 check stopped early, detection is repeated on only the valid prefix; with no
    // valid byte at all the first answer stands.
    if (validPrefix < int(text.size()) && validPrefix > 0)
        return detectLanguage(text.substr(0, std::size_t(validPrefix)));
    DetectedLanguage detected;
    if (language == CLD2::UNKNOWN_LANGUAGE || textBytes == 0) {
        detected.language = "unknown";
        return detected;
    }
    detected.language = CLD2::LanguageCode(language);
    // A percent3[0] of 87 gives 0.87.
    detected.confidence = percent3[0] / 100.0;
    detected.reliable = reliable;
    return detected;
}

}
