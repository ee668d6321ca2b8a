/*
 * Resolves font face names to what fontconfig and pango can draw, and answers the family and face
 * lists the Font class exposes. A process-wide catalogue of installed faces is read from
 * fontconfig on first use. Each lookup tries the fixed mapping table first, by face name and then
 * by family name, and only then the installed faces, by PostScript name and then by family.
 * resolveFace memoises every answer, including failures, behind a mutex. familyName, isKnownFace,
 * named, familyNames and fontNames all go through the same table and catalogue, so a name is known
 * in one exactly when the others accept it.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/FontMapping.h"

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>

namespace platform {

namespace {

// The packaged faces that the two system font entries in the mapping table stand for.
const char* kSystemFace = "LiberationSans";
const char* kSystemBoldFace = "LiberationSans-Bold";

// Weight is on the OpenType 100 to 900 scale; width uses fontconfig's scale, where 100 is normal.
struct InstalledFace {
    std::string postscriptName;
    std::string family;
    int weight { 400 };
    bool italic { false };
    int width { 100 };
};

// The installed faces, read from fontconfig once per process.
class FaceCatalogue {
public:
    // A function-local static, so the catalogue is built on the first call and the language makes
    // that construction happen only once, even across threads.
    static FaceCatalogue& shared()
    {
        static FaceCatalogue catalogue;
        return catalogue;
    }

    const InstalledFace* byPostscriptName(std::string_view name) const
    {
        // The map stores indices into m_faces rather than pointers, so the vector can grow while
        // the catalogue is being built.
        auto it = m_byName.find(std::string(name));
        return it == m_byName.end() ? nullptr : &m_faces[it->second];
    }

    // The most regular face of a family (case-insensitive name).
    const InstalledFace* regularOfFamily(std::string_view family) const
    {
        const InstalledFace* best = nullptr;
        // Lower is more regular, and an italic face always scores worse than any upright face of
        // sane weight and width. For example, bold upright (700, 100) scores 300, condensed
        // regular (400, 75) scores 250, and regular italic scores 1000.
        auto score = [](const InstalledFace& f) { return std::abs(f.weight - 400) + (f.italic ? 1000 : 0) + std::abs(f.width - 100) * 10; };
        for (const InstalledFace& face : m_faces) {
            // The size check first, so that strncasecmp compares whole names and "Sans" does not
            // match "Sans Mono". The family view need not be null-terminated, which is why
            // strncasecmp is used here.
            if (face.family.size() != family.size() || strncasecmp(face.family.c_str(), family.data(), family.size()) != 0)
                continue;
            // A strict less-than, so of two equally scored faces the one listed first by
            // fontconfig wins.
            if (!best || score(face) < score(*best))
                best = &face;
        }
        return best;
    }

    const std::vector<InstalledFace>& faces() const { return m_faces; }

private:
    FaceCatalogue()
    {
        FcInit();
        FcPattern* pattern = FcPatternCreate();
        // Only the properties copied into InstalledFace are requested. The empty pattern lists
        // every installed font.
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcChar8* family = nullptr;
            FcChar8* postscript = nullptr;
            // A font without a family or a PostScript name cannot be looked up by either key, so
            // it is left out.
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch
                || FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &postscript) != FcResultMatch)
                continue;
            InstalledFace face;
            face.family = reinterpret_cast<const char*>(family);
            face.postscriptName = reinterpret_cast<const char*>(postscript);
            // Defaults for properties a font does not carry: FcPatternGetInteger leaves the
            // variable untouched when the property is missing.
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
            FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            FcPatternGetInteger(font, FC_WIDTH, 0, &width);
            // Fontconfig's own weight scale differs from the 100 to 900 scale ResolvedFace uses.
            face.weight = FcWeightToOpenType(weight);
            // Any non-roman slant, oblique included, counts as italic.
            face.italic = slant != FC_SLANT_ROMAN;
            face.width = width;
            // The first face fontconfig lists under a PostScript name is kept, and later
            // duplicates are dropped.
            if (m_byName.count(face.postscriptName))
                continue;
            m_byName.emplace(face.postscriptName, m_faces.size());
            m_faces.push_back(std::move(face));
        }
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }

    std::vector<InstalledFace> m_faces;
    std::map<std::string, std::size_t> m_byName;
};

// An exact, case-sensitive match on the name the system uses for a face, in table order.
const FontFaceMapping* mappingFor(std::string_view name)
{
    for (const FontFaceMapping& mapping : fontFaceMappings()) {
        if (name == mapping.faceName)
            return &mapping;
    }
    return nullptr;
}

ResolvedFace fromInstalled(const InstalledFace& face)
{
    return { face.family, face.weight, face.italic, face.width, true };
}

// Orders case-insensitively and breaks ties by byte order, so "abc" and "ABC" still get a fixed
// order ("ABC" first) instead of comparing equal.
bool lessCaseInsensitive(const std::string& a, const std::string& b)
{
    int order = strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
}

}

const std::vector<FontFaceMapping>& fontFaceMappings()
{
    static const std::vector<FontFaceMapping> mappings = {
        { "Verdana", "Verdana", "DejaVuSans" },
        { "Verdana-Bold", "Verdana", "DejaVuSans-Bold" },
        { "Verdana-Italic", "Verdana", "DejaVuSans-Oblique" },
        { "Verdana-BoldItalic", "Verdana", "DejaVuSans-BoldOblique" },
        { "AmericanTypewriter", "American Typewriter", "DejaVuSerifCondensed" },
        { "AmericanTypewriter-Bold", "American Typewriter", "DejaVuSerifCondensed-Bold" },
        { "Helvetica", "Helvetica", "LiberationSans" },
        { "Helvetica-Bold", "Helvetica", "LiberationSans-Bold" },
        { "Helvetica-Oblique", "Helvetica", "LiberationSans-Italic" },
        { "Helvetica-BoldOblique", "Helvetica", "LiberationSans-BoldItalic" },
        { "ArialMT", "Arial", "LiberationSans" },
        { "Arial-BoldMT", "Arial", "LiberationSans-Bold" },
        { "Arial-ItalicMT", "Arial", "LiberationSans-Italic" },
        { "Arial-BoldItalicMT", "Arial", "LiberationSans-BoldItalic" },
        { "Courier", "Courier", "LiberationMono" },
        { "Courier-Bold", "Courier", "LiberationMono-Bold" },
        { "TimesNewRomanPSMT", "Times New Roman", "LiberationSerif" },
        { "TimesNewRomanPS-BoldMT", "Times New Roman", "LiberationSerif-Bold" },
        { "Times-Roman", "Times", "LiberationSerif" },
        { "Times-Bold", "Times", "LiberationSerif-Bold" },
        { ".SystemFont", ".System", kSystemFace },
        { ".SystemFont-Bold", ".System", kSystemBoldFace },
    };
    return mappings;
}

namespace {

// A family name asked for as a face: the mapped family's first face ("Arial" is
// "ArialMT"), or the regular face of an installed family.
const FontFaceMapping* mappedFamily(std::string_view name)
{
    // The table lists a family's faces in order, so the first match is the family's plain face:
    // "Arial" gives the "ArialMT" entry.
    for (const FontFaceMapping& mapping : fontFaceMappings()) {
        if (name == mapping.familyName)
            return &mapping;
    }
    return nullptr;
}

std::optional<ResolvedFace> lookUp(std::string_view name)
{
    auto& catalogue = FaceCatalogue::shared();
    // A face name is tried before a family name, so "Helvetica", which is both, resolves through
    // its face entry.
    const FontFaceMapping* mapping = mappingFor(name);
    if (!mapping)
        mapping = mappedFamily(name);
    if (mapping) {
        if (const InstalledFace* face = catalogue.byPostscriptName(mapping->packagedFace))
            return fromInstalled(*face);
        // The stand-in is not installed: keep the weight and slant the name asks for.
        std::string_view face(mapping->faceName);
        // Weight and slant are guessed from the requested face name. "Helvetica-BoldOblique" gives
        // weight 700, italic; "Courier" gives 400, upright. found stays true because the name is a
        // mapped one.
        ResolvedFace fallback { "Sans", face.find("Bold") != std::string_view::npos ? 700 : 400,
            face.find("Italic") != std::string_view::npos || face.find("Oblique") != std::string_view::npos, 100, true };
        return fallback;
    }
    // An unmapped name must match a PostScript name exactly; a family name is matched
    // case-insensitively.
    if (const InstalledFace* face = catalogue.byPostscriptName(name))
        return fromInstalled(*face);
    if (const InstalledFace* face = catalogue.regularOfFamily(name))
        return fromInstalled(*face);
    return std::nullopt;
}

}

ResolvedFace resolveFace(std::string_view faceName)
{
    // The mutex also covers the first catalogue build and every lookUp, so concurrent callers
    // never resolve the same name twice.
    static std::mutex mutex;
    // std::less<> lets find take the string_view directly, without building a std::string for each
    // hit.
    static std::map<std::string, ResolvedFace, std::less<>> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(faceName); it != cache.end())
        return it->second;
    ResolvedFace resolved;
    if (auto found = lookUp(faceName)) {
        resolved = *found;
    } else {
        // An unknown name draws in the system font, but found is forced to false so callers can
        // tell it was a fallback. If even the system font does not resolve, a generic "Sans" at
        // regular weight is used.
        resolved = lookUp(".SystemFont").value_or(ResolvedFace { "Sans", 400, false, 100, false });
        resolved.found = false;
    }
    // Failed lookups are cached too, so an unknown name costs one catalogue scan per process.
    cache.emplace(std::string(faceName), resolved);
    return resolved;
}

std::string Font::familyName() const
{
    // Same order as lookUp. A name found nowhere is reported as the system family, which matches
    // what it draws with.
    if (const FontFaceMapping* mapping = mappingFor(m_name))
        return mapping->familyName;
    if (const FontFaceMapping* mapping = mappedFamily(m_name))
        return mapping->familyName;
    auto& catalogue = FaceCatalogue::shared();
    if (const InstalledFace* face = catalogue.byPostscriptName(m_name))
        return face->family;
    if (const InstalledFace* face = catalogue.regularOfFamily(m_name))
        return face->family;
    return ".System";
}

bool Font::isKnownFace() const
{
    return resolveFace(m_name).found;
}

std::optional<Font> Font::named(std::string_view name, double pointSize)
{
    // An empty name is rejected before resolving, so it never becomes a cached fallback entry that
    // looks like a font.
    if (name.empty() || !resolveFace(name).found)
        return std::nullopt;
    return Font(std::string(name), pointSize);
}

std::vector<std::string> Font::familyNames()
{
    std::set<std::string> families;
    for (const FontFaceMapping& mapping : fontFaceMappings()) {
        // Family names starting with '.' are internal system families and are not listed. The set
        // removes exact duplicates between mapped and installed families.
        if (mapping.familyName[0] != '.')
            families.insert(mapping.familyName);
    }
    for (const InstalledFace& face : FaceCatalogue::shared().faces())
        families.insert(face.family);
    std::vector<std::string> names(families.begin(), families.end());
    // The set's byte order would put every uppercase name before lowercase ones, so the names are
    // sorted again case-insensitively.
    std::sort(names.begin(), names.end(), lessCaseInsensitive);
    return names;
}

std::vector<std::string> Font::fontNames(std::string_view familyName)
{
    std::vector<std::string> names;
    // A mapped family lists only its mapped face names, even if an installed family of the same
    // name exists. Installed faces are consulted only for unmapped families, and here the family
    // must match exactly, case included.
    for (const FontFaceMapping& mapping : fontFaceMappings()) {
        if (familyName == mapping.familyName)
            names.push_back(mapping.faceName);
    }
    if (names.empty()) {
        for (const InstalledFace& face : FaceCatalogue::shared().faces()) {
            if (face.family == familyName)
                names.push_back(face.postscriptName);
        }
    }
    std::sort(names.begin(), names.end(), lessCaseInsensitive);
    return names;
}

}

// Fontconfig keeps its configuration and font sets for the life of the process (pango's
// font map holds them), so the leak checker of sanitizer builds would report them at exit
// in every program that lays out text. They are caches, not leaks.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker looks for.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions()
{
    // Each line of the returned text is one suppression rule for the leak checker.
    return "leak:libfontconfig.so\n";
}
