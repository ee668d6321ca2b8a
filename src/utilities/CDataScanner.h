#pragma once

// CDataScanner: a forward-only reader over a block of bytes, the base of the lenient JSON
// scanner. Positions are byte offsets; reading at the end yields the character 0. No scan
// skips anything on its own: white space and comments are passed over only when asked.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The domain of the comment scanners' errors (this scanner's and the text scanner's).
inline constexpr const char* kCDataScannerErrorDomain = "CDataScannerErrorDomain";

inline constexpr long kCDataScannerCommentNotTerminated = -1;
inline constexpr long kCDataScannerCommentNested = -2;
inline constexpr long kCDataScannerCommentEndedBadly = -3;
inline constexpr long kCDataScannerBacktrackedTooFar = -4;

class CDataScanner {
public:
    // A set of bytes, as the scanner's character sets are byte sets.
    class ByteSet {
    public:
        ByteSet() = default;
        explicit ByteSet(std::string_view members)
        {
            for (unsigned char c : members)
                m_bits.set(c);
        }
        bool contains(std::uint8_t byte) const { return m_bits.test(byte); }

    private:
        std::bitset<256> m_bits;
    };

    CDataScanner();
    virtual ~CDataScanner() = default;

    static std::unique_ptr<CDataScanner> scannerWithData(platform::Data data);

    const platform::Data& data() const { return m_data; }
    virtual void setData(platform::Data data);

    std::size_t length() const { return m_data.size(); }
    std::size_t scanLocation() const { return m_current; }
    void setScanLocation(std::size_t location) { m_current = location < m_data.size() ? location : m_data.size(); }
    bool isAtEnd() const { return m_current >= m_data.size(); }

    const ByteSet& doubleCharacters() const { return m_doubleCharacters; }
    // The line-break bytes: line feed and carriage return, the bytes that lines are
    // counted by and that end a // comment.
    static const ByteSet& linebreakCharacters();

    // Skips every byte the C library's space test accepts (blank, \t, \n, \v, \f, \r).
    void skipWhitespace();
    // The byte at the scan location, or 0 at the end.
    std::uint8_t currentCharacter() const;
    // Reads one byte and advances; 0 (and no move) at the end.
    std::uint8_t scanCharacter();
    // Advances over `character` when it is the current byte.
    bool scanCharacter(std::uint8_t character);
    // Advances over `text` when the bytes at the scan location spell it.
    bool scanUTF8String_intoString(std::string_view text, std::string* intoString = nullptr);
    // The longest run of number bytes (and of "+" signs right after an exponent's "e"),
    // read as a double the lenient way (the longest valid prefix, 0 when there is none).
    // False, without a move, when the run is empty.
    bool scanNumber(double& outValue);
    // The longest run of bytes from `set`, as text; false when the run is empty.
    bool scanCharactersFromSet_intoString(const ByteSet& set, std::string* intoString);

    // The bytes from the scan location to the end, as text; nothing moves.
    std::string remainingString() const;
    // Advances over `text` when the bytes at the scan location spell it.
    bool scanString_intoString(std::string_view text, std::string* intoString = nullptr);
    // Reads up to (not including) the next occurrence of `stop`, or to the end when there
    // is none; false, without a move, when that reads nothing.
    bool scanUpToString_intoString(std::string_view stop, std::string* intoString = nullptr);
    // Reads up to the next byte from `set`, or to the end; false when that reads nothing.
    bool scanUpToCharactersFromSet_intoString(const ByteSet& set, std::string* intoString = nullptr);

    // The number of line breaks before the scan location, so 0 on the first line. Every
    // line feed and every carriage return counts, as in the reader's error locations.
    long lineOfScanLocation() const;

    // Reads a /* */ comment at the scan location, its text (without the markers) into
    // `intoComment`. False without a move when no comment starts here; false with an
    // error in kCDataScannerErrorDomain, the scan location back at the comment's start,
    // when the comment is not closed or holds another "/*".
    bool scanCStyleComment(std::string* intoComment, platform::Error* error);
    // Reads a // comment at the scan location up to the end of its line (its text, without
    // the marker, into `intoComment`) and the line breaks after it. False without a move
    // when no comment starts here.
    bool scanCPlusPlusStyleComment(std::string* intoComment);

protected:
    const std::uint8_t* bytes() const { return m_data.data(); }

    // Where `location` lies: `line` counts the line feeds and carriage returns before it;
    // `character` is its distance from the last of them plus one, or the location itself
    // on the first line.
    struct Position {
        long line { 0 };
        long character { 0 };
    };
    Position positionOf(std::size_t location) const;

private:
    platform::Data m_data;
    std::size_t m_current { 0 };
    ByteSet m_doubleCharacters;
};

// Appends `length` bytes to `out` as UTF-8, each malformed byte written as U+FFFD, so that
// text read from outside is always well-formed.
void appendBytesAsUTF8(std::string& out, const std::uint8_t* bytes, std::size_t length);
