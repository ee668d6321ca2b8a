#include "platform/graphics/TextMeasure.h"

#include <algorithm>
#include <cmath>

// FIXME: a provisional estimate until the text engine lands; it counts code points at an
// average advance of half the point size.

namespace platform {

namespace {
double advanceOf(std::string_view text, const Font& font)
{
    std::size_t codePoints = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++codePoints;
    }
    return static_cast<double>(codePoints) * font.pointSize() * 0.5;
}
}

double Font::lineHeight() const { return std::ceil(m_pointSize * 1.2); }
double Font::ascender() const { return m_pointSize * 0.9; }
double Font::descender() const { return -m_pointSize * 0.3; }

Size measureText(std::string_view text, const Font& font)
{
    return { std::ceil(advanceOf(text, font)), font.lineHeight() };
}

Size measureText(std::string_view text, const Font& font, double width, LineBreak)
{
    double total = advanceOf(text, font);
    double lines = width > 0 ? std::max(1.0, std::ceil(total / width)) : 1.0;
    return { std::ceil(std::min(total, std::max(width, 0.0))), lines * font.lineHeight() };
}

}
