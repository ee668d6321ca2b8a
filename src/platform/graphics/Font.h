#pragma once

// A font as the system names it: a face name ("Verdana-Bold", "Helvetica", ...) and a
// size in points. Faces that Linux lacks map to packaged fonts (see FontMapping); the
// metrics and text measurement are computed by the text engine (TextMeasure).

#include <string>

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

    bool operator==(const Font&) const = default;

private:
    std::string m_name { ".SystemFont" };
    double m_pointSize { 17 };
};

}
