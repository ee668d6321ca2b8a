/*
 * Builds the catalog from mode names in two passes: direct pairs from each well-formed name, then
 * chained pairs that join two direct ones through a hub. All pairs are then sorted by source and
 * target. scan() only lists a folder's mode files and passes their sorted names to fromModes().
 */
#include "translateservice/PairCatalog.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <tuple>
#include <utility>

namespace translateservice {

namespace {

constexpr std::pair<std::string_view, std::string_view> kTwoLetterCodes[] = {
    { "eng", "en" },
    { "spa", "es" },
    { "cat", "ca" },
    { "glg", "gl" },
    { "fra", "fr" },
    { "por", "pt" },
    { "ita", "it" },
    { "oci", "oc" },
    { "epo", "eo" },
    { "arg", "an" },
    { "eus", "eu" },
    { "ron", "ro" },
    { "deu", "de" },
    { "nld", "nl" },
    { "swe", "sv" },
    { "dan", "da" },
    { "nob", "nb" },
    { "nno", "nn" },
};

// Chains go through these, in this order of preference.
constexpr std::string_view kHubs[] = { "en", "es" };

bool isCodeCharacter(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isLanguageCode(std::string_view code)
{
    // Only two or three lowercase ASCII letters pass, so "cat_valencia" and "EN" fail.
    return code.size() >= 2 && code.size() <= 3 && std::all_of(code.begin(), code.end(), isCodeCharacter);
}

}

std::string normalizedLanguage(std::string_view code)
{
    std::string lower;
    // Only the part before the first '-' or '_' counts, lowercased in ASCII: "SPA" gives "spa",
    // which the table turns into "es".
    for (char c : code.substr(0, code.find_first_of("-_")))
        lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    for (auto [three, two] : kTwoLetterCodes) {
        if (lower == three)
            return std::string(two);
    }
    return lower;
}

PairCatalog PairCatalog::fromModes(const std::vector<std::string>& modeNames)
{
    PairCatalog catalog;
    for (const auto& mode : modeNames) {
        // Split at the first dash: "eng-spa" gives eng and spa; in "a-b-c" the target "b-c" fails
        // the code check.
        std::size_t dash = mode.find('-');
        if (dash == std::string::npos)
            continue;
        std::string_view source = std::string_view(mode).substr(0, dash);
        std::string_view target = std::string_view(mode).substr(dash + 1);
        if (!isLanguageCode(source) || !isLanguageCode(target))
            continue;
        std::string from = normalizedLanguage(source);
        std::string to = normalizedLanguage(target);
        // Of two modes for one pair, such as "en-es" and "eng-spa", the first seen is kept; a pair
        // from a language to itself is dropped.
        if (from == to || catalog.find(from, to))
            continue;
        catalog.m_pairs.push_back({ from, to, { mode }, {} });
    }
    // Chains are built only from direct pairs, so a chain never holds more than two modes.
    const std::vector<LanguagePair> direct = catalog.m_pairs;
    // Hubs go in preference order and find() skips a pair already present, so with gl-en, en-ca,
    // gl-es and es-ca, gl-ca goes through English. A chain back to its own source, such as gl to
    // en to gl, is skipped.
    for (auto hub : kHubs) {
        for (const auto& first : direct) {
            if (first.target != hub)
                continue;
            for (const auto& second : direct) {
                if (second.source != hub || second.target == first.source || catalog.find(first.source, second.target))
                    continue;
                catalog.m_pairs.push_back({ first.source, second.target, { first.modes[0], second.modes[0] }, std::string(hub) });
            }
        }
    }
    std::sort(catalog.m_pairs.begin(), catalog.m_pairs.end(),
        [](const LanguagePair& a, const LanguagePair& b) { return std::tie(a.source, a.target) < std::tie(b.source, b.target); });
    return catalog;
}

PairCatalog PairCatalog::scan(const std::string& folder)
{
    std::vector<std::string> modes;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            // Longer than five, so a file named only ".mode" gives no empty mode name.
            if (name.size() > 5 && name.ends_with(".mode"))
                modes.emplace_back(name.substr(0, name.size() - 5));
        }
        ::closedir(directory);
    }
    // Directory order is arbitrary; the first of two modes for one pair must not be.
    std::sort(modes.begin(), modes.end());
    return fromModes(modes);
}

const LanguagePair* PairCatalog::find(std::string_view source, std::string_view target) const
{
    for (const auto& pair : m_pairs) {
        if (pair.source == source && pair.target == target)
            return &pair;
    }
    return nullptr;
}

std::vector<std::string> PairCatalog::languages() const
{
    std::set<std::string> all;
    for (const auto& pair : m_pairs) {
        all.insert(pair.source);
        all.insert(pair.target);
    }
    return { all.begin(), all.end() };
}

bool PairCatalog::knows(std::string_view language) const
{
    return std::any_of(
        m_pairs.begin(), m_pairs.end(), [&](const LanguagePair& pair) { return pair.source == language || pair.target == language; });
}

}
