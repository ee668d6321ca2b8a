/*
 * A gradient held as an ordered list of colour stops, with a helper that spreads colours evenly
 * over 0 to 1.
 */
#pragma once

// A gradient: colours at locations from 0 to 1, drawn linearly by GraphicsContext.

#include "platform/graphics/Color.h"

#include <vector>

namespace platform {

struct GradientStop {
    Color color;
    double location { 0 };
};

class Gradient {
public:
    Gradient() = default;
    explicit Gradient(std::vector<GradientStop> stops) : m_stops(std::move(stops)) { }
    // Colours spread evenly from 0 to 1.
    static Gradient evenlySpaced(const std::vector<Color>& colors);

    const std::vector<GradientStop>& stops() const { return m_stops; }

private:
    std::vector<GradientStop> m_stops;
};

inline Gradient Gradient::evenlySpaced(const std::vector<Color>& colors)
{
    std::vector<GradientStop> stops;
    for (std::size_t i = 0; i < colors.size(); ++i)
        stops.push_back({ colors[i], colors.size() > 1 ? static_cast<double>(i) / (colors.size() - 1) : 0 });
    return Gradient(std::move(stops));
}

}
