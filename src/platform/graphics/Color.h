#pragma once

// A colour in device RGB or device grey, with its component count as the system stores
// it (a grey colour has two components: white and alpha; an RGB colour four).

#include <string>
#include <vector>

namespace platform {

class Color {
public:
    enum class Space { Grey, RGB };

    Color() = default;
    static Color rgb(double red, double green, double blue, double alpha = 1) { return Color(Space::RGB, red, green, blue, alpha); }
    static Color grey(double white, double alpha = 1) { return Color(Space::Grey, white, white, white, alpha); }
    static Color clear() { return grey(0, 0); }
    static Color black() { return grey(0); }
    static Color white() { return grey(1); }

    Space space() const { return m_space; }
    // 2 for grey (white, alpha), 4 for RGB (red, green, blue, alpha).
    int componentCount() const { return m_space == Space::Grey ? 2 : 4; }
    std::vector<double> components() const
    {
        if (m_space == Space::Grey)
            return { m_red, m_alpha };
        return { m_red, m_green, m_blue, m_alpha };
    }
    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    Color withAlpha(double alpha) const
    {
        Color c = *this;
        c.m_alpha = alpha;
        return c;
    }
    bool operator==(const Color&) const = default;

private:
    Color(Space space, double r, double g, double b, double a)
        : m_space(space), m_red(r), m_green(g), m_blue(b), m_alpha(a) { }

    Space m_space { Space::Grey };
    double m_red { 0 }, m_green { 0 }, m_blue { 0 }, m_alpha { 0 };
};

}
