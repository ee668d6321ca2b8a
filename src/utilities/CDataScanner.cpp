/*
 * A forward-only reader over a byte block: each scan tests the bytes at m_current and advances it
 * only on success. Text it hands back passes through appendBytesAsUTF8, so malformed bytes become
 * U+FFFD. setData rewinds to 0, and every method keeps m_current within 0..size, which the size
 * arithmetic in the scans relies on. The comment scanners are built from the literal and up-to
 * scans, and positionOf turns a byte offset into the line and character their errors report.
 */
#include "utilities/CDataScanner.h"

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// The number bytes; "+" is left out here and scanNumber allows it only right after an "e" or "E".
CDataScanner::CDataScanner() : m_doubleCharacters("0123456789eE-.")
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

bool CDataScanner::scanUTF8String_intoString(std::string_view text, std::string* intoString)
{
    // m_current never exceeds the size, so this subtraction cannot wrap. A text longer than the
    // rest fails at once, and an empty text always matches without a move.
    if (m_data.size() - m_current < text.size())
        return false;
    // Compared byte by byte: the texts are a few bytes long, shorter than a library call.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (m_data[m_current + i] != static_cast<std::uint8_t>(text[i]))
            return false;
    }
    m_current += text.size();
    if (intoString)
        *intoString = std::string(text);
    return true;
}

bool CDataScanner::scanNumber(double& outValue)
{
    std::size_t end = m_current;
    while (end < m_data.size()) {
        std::uint8_t byte = m_data[end];
        // A "+" belongs to the run only as an exponent's sign ("1e+2"); it never starts one.
        bool exponentSign = byte == '+' && end > m_current && (m_data[end - 1] == 'e' || m_data[end - 1] == 'E');
        if (!m_doubleCharacters.contains(byte) && !exponentSign)
            break;
        ++end;
    }
    // Example: "12.5e+3x" gives the run "12.5e+3" and stops at "x". A "+" at the scan location
    // ends the run empty, so nothing moves.
    if (end == m_current)
        return false;
    // The run holds no blank, so this reads exactly its longest valid prefix: the C
    // library's reading, which the exact conversion below gives without a copy for every
    // number in range.
    std::string_view run(reinterpret_cast<const char*>(m_data.data() + m_current), end - m_current);
    std::size_t numberEnd = platform::decimalNumberEnd(run, 0);
    auto [last, failure] = std::from_chars(run.data(), run.data() + numberEnd, outValue);
    // A run with no valid prefix, such as "--5", gives 0, yet the whole run is still passed over
    // below, as are any bytes after the prefix (the second "." of "1.2.3"). When from_chars
    // refuses the prefix or stops short of it, decimalToDouble over the same prefix decides.
    if (numberEnd == 0)
        outValue = 0;
    else if (failure != std::errc() || last != run.data() + numberEnd)
        outValue = platform::decimalToDouble(run.substr(0, numberEnd));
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

std::string CDataScanner::remainingString() const
{
    std::string text;
    appendBytesAsUTF8(text, m_data.data() + m_current, m_data.size() - m_current);
    return text;
}

bool CDataScanner::scanString_intoString(std::string_view text, std::string* intoString)
{
    return scanUTF8String_intoString(text, intoString);
}

bool CDataScanner::scanUpToString_intoString(std::string_view stop, std::string* intoString)
{
    auto first = m_data.begin() + static_cast<std::ptrdiff_t>(m_current);
    // std::search answers the end when `stop` is absent, and an empty `stop` also reads to the
    // end. A `stop` right at the scan location, or a scanner already at its end, reads nothing and
    // fails.
    auto found = stop.empty() ? m_data.end() : std::search(first, m_data.end(), stop.begin(), stop.end());
    std::size_t end = static_cast<std::size_t>(found - m_data.begin());
    if (end == m_current)
        return false;
    if (intoString) {
        intoString->clear();
        appendBytesAsUTF8(*intoString, m_data.data() + m_current, end - m_current);
    }
    m_current = end;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet_intoString(const ByteSet& set, std::string* intoString)
{
    std::size_t end = m_current;
    while (end < m_data.size() && !set.contains(m_data[end]))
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

const CDataScanner::ByteSet& CDataScanner::linebreakCharacters()
{
    static const ByteSet linebreaks("\n\r");
    return linebreaks;
}

CDataScanner::Position CDataScanner::positionOf(std::size_t location) const
{
    location = std::min(location, m_data.size());
    const std::uint8_t* p = m_data.data();
    Position position;
    std::size_t lastBreak = 0;
    bool sawBreak = false;
    for (std::size_t i = 0; i < location; ++i) {
        if (p[i] == '\n' || p[i] == '\r') {
            ++position.line;
            lastBreak = i;
            sawBreak = true;
        }
    }
    position.character = static_cast<long>(sawBreak ? location - lastBreak + 1 : location);
    return position;
}

long CDataScanner::lineOfScanLocation() const
{
    return positionOf(m_current).line;
}

bool CDataScanner::scanCStyleComment(std::string* intoComment, platform::Error* error)
{
    std::size_t start = m_current;
    auto failWith = [&](long code, const char* message) {
        m_current = start;
        if (error) {
            Position position = positionOf(start);
            platform::Dictionary info;
            info[platform::kLocalizedDescriptionKey] = platform::Value(message);
            info["line"] = platform::Value(position.line);
            info["character"] = platform::Value(position.character);
            info["location"] = platform::Value(static_cast<long>(start));
            *error = platform::Error(kCDataScannerErrorDomain, code, std::move(info));
        }
        return false;
    };

    if (!scanUTF8String_intoString("/*"))
        return false;
    std::string comment;
    scanUpToString_intoString("*/", &comment);
    if (isAtEnd())
        return failWith(kCDataScannerCommentNotTerminated, "Started to scan a C style comment but it wasn't terminated.");
    if (comment.find("/*") != std::string::npos)
        return failWith(kCDataScannerCommentNested, "C style comments should not be nested.");
    // The search above stopped at "*/", so this holds; it guards the closing all the same.
    if (!scanUTF8String_intoString("*/"))
        return failWith(kCDataScannerCommentEndedBadly, "C style comment did not end correctly.");
    if (intoComment)
        *intoComment = std::move(comment);
    return true;
}

bool CDataScanner::scanCPlusPlusStyleComment(std::string* intoComment)
{
    if (!scanUTF8String_intoString("//"))
        return false;
    std::string comment;
    // Either read may find nothing, for a comment that ends the block or one with no text; neither
    // failure matters. The second read passes over every following line break, blank lines
    // included.
    scanUpToCharactersFromSet_intoString(linebreakCharacters(), &comment);
    scanCharactersFromSet_intoString(linebreakCharacters(), nullptr);
    if (intoComment)
        *intoComment = std::move(comment);
    return true;
}

void appendBytesAsUTF8(std::string& out, const std::uint8_t* bytes, std::size_t length)
{
    // Well-formed runs are copied as they stand; only a byte the decoder refuses is
    // replaced, so valid text comes out byte for byte.
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    std::size_t runStart = 0;
    std::size_t offset = 0;
    while (offset < length) {
        if (bytes[offset] < 0x80) {
            ++offset;
            continue;
        }
        std::size_t before = offset;
        char32_t c = platform::text::decodeNext(text, offset);
        // Only a replacement produced from a single byte marks bad input: the run so far is
        // flushed, U+FFFD is added, and a new run starts after that byte.
        if (c == platform::text::kReplacementCharacter && offset - before == 1) {
            out.append(text.substr(runStart, before - runStart));
            platform::text::appendUTF8(out, c);
            runStart = offset;
        }
    }
    // Flushes the last run; with no bad byte, this copies the whole input once.
    out.append(text.substr(runStart));
}
