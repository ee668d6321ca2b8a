#pragma once

// A colour in device RGB or device grey, with its component count as the system stores
// it (a grey colour has two components: white and alpha; an RGB colour four).

#include <optional>
#include <string>
#include <string_view>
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
    // The original's named colours, in the colour spaces it made them in: the greys are
    // grey colours (two components), the others RGB (four). Black, white and clear above
    // are grey too.
    static Color darkGrayColor() { return grey(1.0 / 3.0); }
    static Color grayColor() { return grey(0.5); }
    static Color lightGrayColor() { return grey(2.0 / 3.0); }
    static Color redColor() { return rgb(1, 0, 0); }
    static Color greenColor() { return rgb(0, 1, 0); }
    static Color blueColor() { return rgb(0, 0, 1); }
    static Color cyanColor() { return rgb(0, 1, 1); }
    static Color yellowColor() { return rgb(1, 1, 0); }
    static Color magentaColor() { return rgb(1, 0, 1); }
    static Color orangeColor() { return rgb(1, 0.5, 0); }
    static Color purpleColor() { return rgb(0.5, 0, 0.5); }
    static Color brownColor() { return rgb(0.6, 0.4, 0.2); }
    // A named colour by its name ("red", "darkGray", "clear", ...); nothing for an
    // unknown name.
    static std::optional<Color> named(std::string_view name);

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
    Color(Space space, double r, double g, double b, double a) : m_space(space), m_red(r), m_green(g), m_blue(b), m_alpha(a) { }

    Space m_space { Space::Grey };
    double m_red { 0 }, m_green { 0 }, m_blue { 0 }, m_alpha { 0 };
};

inline std::optional<Color> Color::named(std::string_view name)
{
    struct Entry {
        std::string_view name;
        Color (*make)();
    };
    static const Entry entries[] = {
        { "black", &Color::black },
        { "darkGray", &Color::darkGrayColor },
        { "lightGray", &Color::lightGrayColor },
        { "white", &Color::white },
        { "gray", &Color::grayColor },
        { "red", &Color::redColor },
        { "green", &Color::greenColor },
        { "blue", &Color::blueColor },
        { "cyan", &Color::cyanColor },
        { "yellow", &Color::yellowColor },
        { "magenta", &Color::magentaColor },
        { "orange", &Color::orangeColor },
        { "purple", &Color::purpleColor },
        { "brown", &Color::brownColor },
        { "clear", &Color::clear },
    };
    for (const Entry& entry : entries) {
        if (entry.name == name)
            return entry.make();
    }
    return std::nullopt;
}

}
