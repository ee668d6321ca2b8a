#pragma once

// CDataScanner: a forward-only reader over a block of bytes, the base of the lenient JSON
// scanner. Positions are byte offsets; reading at the end yields the character 0.

#include "platform/foundation/Value.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    // The longest run of number bytes, read as a double the lenient way (the longest
    // valid prefix, 0 when there is none). False, without a move, when the run is empty.
    bool scanNumber(double& outValue);
    // The longest run of bytes from `set`, as text; false when the run is empty.
    bool scanCharactersFromSet_intoString(const ByteSet& set, std::string* intoString);

protected:
    const std::uint8_t* bytes() const { return m_data.data(); }

private:
    platform::Data m_data;
    std::size_t m_current { 0 };
    ByteSet m_doubleCharacters;
};

// Appends `length` bytes to `out` as UTF-8, each malformed sequence written as U+FFFD,
// so that text read from outside is always well-formed.
void appendBytesAsUTF8(std::string& out, const std::uint8_t* bytes, std::size_t length);
// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void appendCodePointAsUTF8(std::string& out, std::uint32_t codePoint);
