#pragma once

// A font as the system names it: a face name ("Verdana-Bold", "Helvetica", ...) and a
// size in points. Faces that Linux lacks map to packaged fonts (see FontMapping); the
// metrics and text measurement are computed by the text engine (TextMeasure).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Font {
public:
    Font() = default;
    Font(std::string name, double pointSize) : m_name(std::move(name)), m_pointSize(pointSize) { }
    static Font systemFont(double pointSize) { return Font(".SystemFont", pointSize); }
    static Font boldSystemFont(double pointSize) { return Font(".SystemFont-Bold", pointSize); }

    const std::string& name() const { return m_name; }
    double pointSize() const { return m_pointSize; }
    Font withSize(double pointSize) const { return Font(m_name, pointSize); }

    // Metrics in points, from the text engine.
    double lineHeight() const;
    double ascender() const;
    double descender() const;

    // The family the face is listed under ("Verdana" for "Verdana-Bold").
    std::string familyName() const;
    // Whether the name is a mapped or installed face or family; other names draw in the
    // system font.
    bool isKnownFace() const;

    // The font with that face (or family) name, or nothing when there is no such face,
    // as the original's font lookup answered nil.
    static std::optional<Font> named(std::string_view name, double pointSize);
    // Every family name, the mapped ones included, sorted case-insensitively.
    static std::vector<std::string> familyNames();
    // The face names of a family, sorted case-insensitively; empty for an unknown family.
    static std::vector<std::string> fontNames(std::string_view familyName);

    bool operator==(const Font&) const = default;

private:
    std::string m_name { ".SystemFont" };
    double m_pointSize { 17 };
};

}
