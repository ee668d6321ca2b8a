#pragma once

// PairCatalog: the language pairs the installed Apertium modes can translate. A mode is
// named "<source>-<target>" with two- or three-letter codes ("eng-spa", "en-gl");
// variants ("eng-cat_valencia") and modes of more than two languages are left out. Codes
// are answered in their two-letter form where one exists ("en", "es"). Where no mode
// goes straight from one language to another but one goes to English or Spanish and
// another on from there, the pair is reached by chaining the two.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace translateservice {

struct LanguagePair {
    std::string source;
    std::string target;
    // The modes run one after the other.
    std::vector<std::string> modes;
    // The language a chained pair goes through; empty for a direct one.
    std::string via;
};

class PairCatalog {
public:
    static constexpr const char* kDefaultModesFolder = "/usr/share/apertium/modes";

    // The pairs of the modes installed in `folder`.
    static PairCatalog scan(const std::string& folder);
    // The pairs of the given mode names (what scan() finds as files "<name>.mode").
    static PairCatalog fromModes(const std::vector<std::string>& modeNames);

    const std::vector<LanguagePair>& pairs() const { return m_pairs; }
    const LanguagePair* find(std::string_view source, std::string_view target) const;
    // Every language some pair starts or ends in, in order.
    std::vector<std::string> languages() const;
    bool knows(std::string_view language) const;

private:
    std::vector<LanguagePair> m_pairs;
};

// The two-letter form of an Apertium language code ("spa" gives "es"); other codes as
// they are. Also reads the service's own codes ("pt-BR" gives "pt").
std::string normalizedLanguage(std::string_view code);

}
