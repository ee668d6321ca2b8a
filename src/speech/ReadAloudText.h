#pragma once

// ReadAloudText: how a text becomes the messages the speech platform reads. The text is
// split once (the first part ends before the first space at or after character 2000),
// each part is cleaned by the pronunciation table of the reading language, prefixed with
// the voice header and cut to 30000 characters. Characters are UTF-16 code units, and a
// cut never splits a surrogate pair.

#include <cstddef>
#include <string>
#include <string_view>

namespace ReadAloudText {

inline constexpr std::size_t kFirstPartLength = 2000;
inline constexpr std::size_t kMessageLimit = 30000;

struct Split {
    std::string firstPart;
    // The rest from the space on (the space included); empty when there is none.
    std::string secondPart;
};
Split split(std::string_view text);

// The pronunciation table: the Spanish rows for a language value starting with
// "SpanishEs", the English rows for one starting with "English", then the rows for all.
std::string prepareTTSRead(std::string_view text, std::string_view language);

// "\language=%@  \voice=%@ \speed=%@ ".
std::string voiceHeader(std::string_view language, std::string_view voice, std::string_view speed);

struct Message {
    std::string text;
    bool wasCut { false };
};
// The header (language, voice, speed), the part cleaned for `pronunciationLanguage` and
// one space, cut to kMessageLimit characters.
Message message(std::string_view part, std::string_view pronunciationLanguage, std::string_view language, std::string_view voice,
    std::string_view speed);

}
