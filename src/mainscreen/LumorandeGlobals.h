#pragma once

#include <string>

// The process-wide strings construction fills: built-in values first, then what the
// user defaults hold. Read by the look-ups, the translation and the speech features.
struct LumorandeGlobals {
    std::string dictionarySiteURL;
    std::string encyclopediaSiteURL;
    std::string searchEngineSiteURL;
    std::string voiceName;
    std::string firstTranslationLanguage;
    std::string voiceGender;
};
LumorandeGlobals& lumorandeGlobals();
