#pragma once

// VoiceTable: the read-aloud settings the user can pick: the fourteen rows of the voice
// list, the halo's read-language commands, the five speeds and the look-up sites that go
// with each language.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace VoiceTable {

// The dictionary, encyclopedia and search sites of a language.
struct Sites {
    std::string_view dictionary;
    std::string_view encyclopedia;
    std::string_view search;
};

struct VoiceRow {
    std::string_view text;
    std::string_view language;
    std::string_view voice;
    std::string_view gender;
    std::string_view translationCode;
    Sites sites;
};
std::span<const VoiceRow> voices();

struct ReadLanguageCommand {
    std::string_view key;
    std::string_view language;
    std::string_view voice;
    std::string_view translationCode;
    // Nothing: the current sites stay.
    std::optional<Sites> sites;
};
// A halo key ("readDEKey", or its variant with a leading "k"); `persist` tells whether
// the choice is written to the user defaults (the keys without the "k").
struct ReadLanguageMatch {
    const ReadLanguageCommand* command { nullptr };
    bool persist { false };
};
std::optional<ReadLanguageMatch> readLanguageCommand(std::string_view haloKey);

struct Speed {
    std::string_view value;
    std::string_view label;
    std::string_view haloKey;
};
std::span<const Speed> speeds();
// The label of a speed value; anything but the four slower values reads "Very Fast".
std::string speedLabel(std::string_view value);
const Speed* speedForHaloKey(std::string_view haloKey);

Sites englishSites();

}
