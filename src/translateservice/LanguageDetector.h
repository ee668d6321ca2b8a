#pragma once

// LanguageDetector: the language of a text, by CLD2. Any bytes are accepted: what is not
// valid UTF-8 is read up to the first bad byte.

#include <string>
#include <string_view>

namespace translateservice {

struct DetectedLanguage {
    // A two-letter code where one exists; "unknown" when the text says too little.
    std::string language;
    // 0 to 1.
    double confidence { 0 };
    bool reliable { false };
};

DetectedLanguage detectLanguage(std::string_view text);

}
