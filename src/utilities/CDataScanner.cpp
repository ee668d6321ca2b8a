#include "utilities/CDataScanner.h"

#include "platform/foundation/NumberText.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

CDataScanner::CDataScanner()
    : m_doubleCharacters("0123456789eE-.")
{
}

std::unique_ptr<CDataScanner> CDataScanner::scannerWithData(platform::Data data)
{
    auto scanner = std::make_unique<CDataScanner>();
    scanner->setData(std::move(data));
    return scanner;
}

void CDataScanner::setData(platform::Data data)
{
    m_data = std::move(data);
    m_current = 0;
}

void CDataScanner::skipWhitespace()
{
    while (m_current < m_data.size() && std::isspace(m_data[m_current]))
        ++m_current;
}

std::uint8_t CDataScanner::currentCharacter() const
{
    return m_current < m_data.size() ? m_data[m_current] : 0;
}

std::uint8_t CDataScanner::scanCharacter()
{
    if (m_current >= m_data.size())
        return 0;
    return m_data[m_current++];
}

bool CDataScanner::scanCharacter(std::uint8_t character)
{
    if (m_current >= m_data.size() || m_data[m_current] != character)
        return false;
    ++m_current;
    return true;
}

bool CDataScanner::scanUTF8String_intoString(std::string_view text, std::string* intoString)
{
    if (m_data.size() - m_current < text.size())
        return false;
    if (std::memcmp(m_data.data() + m_current, text.data(), text.size()) != 0)
        return false;
    m_current += text.size();
    if (intoString)
        *intoString = std::string(text);
    return true;
}

namespace {

// The platform's text-to-double conversion: the longest valid prefix, 0 when there is
// none. Locale-independent, so a desktop locale with a decimal comma changes nothing.
double lenientDouble(const char* first, const char* last)
{
    double value = 0;
    auto [end, status] = std::from_chars(first, last, value);
    if (status == std::errc())
        return value;
    if (status != std::errc::result_out_of_range)
        return 0;
    // Out of range: let the C library pick infinity or zero, in the C locale.
    return platform::decimalToDouble(std::string_view(first, static_cast<std::size_t>(last - first)));
}

}

bool CDataScanner::scanNumber(double& outValue)
{
    std::size_t end = m_current;
    while (end < m_data.size() && m_doubleCharacters.contains(m_data[end]))
        ++end;
    if (end == m_current)
        return false;
    auto* first = reinterpret_cast<const char*>(m_data.data() + m_current);
    outValue = lenientDouble(first, first + (end - m_current));
    m_current = end;
    return true;
}

bool CDataScanner::scanCharactersFromSet_intoString(const ByteSet& set, std::string* intoString)
{
    std::size_t end = m_current;
    while (end < m_data.size() && set.contains(m_data[end]))
        ++end;
    if (end == m_current)
        return false;
    if (intoString) {
        intoString->clear();
        appendBytesAsUTF8(*intoString, m_data.data() + m_current, end - m_current);
    }
    m_current = end;
    return true;
}

void appendCodePointAsUTF8(std::string& out, std::uint32_t codePoint)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

namespace {

// Length of the well-formed UTF-8 sequence at `p` (at most `available` bytes), 0 when
// malformed: overlong forms, surrogates and values past U+10FFFF are refused.
std::size_t wellFormedSequenceLength(const std::uint8_t* p, std::size_t available)
{
    std::uint8_t lead = p[0];
    if (lead < 0x80)
        return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

}

void appendBytesAsUTF8(std::string& out, const std::uint8_t* bytes, std::size_t length)
{
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < length) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t sequence = wellFormedSequenceLength(bytes + i, length - i);
        if (sequence) {
            i += sequence;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes + runStart), i - runStart);
        appendCodePointAsUTF8(out, 0xFFFD);
        ++i;
        runStart = i;
    }
    out.append(reinterpret_cast<const char*>(bytes + runStart), i - runStart);
}
