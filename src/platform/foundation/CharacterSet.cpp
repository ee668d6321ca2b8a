/*
 * Wraps an ICU UnicodeSet in a shared, frozen, read-only Impl, so copying a CharacterSet only
 * shares that Impl. Each operation that yields another set thaws a private copy, changes it and
 * freezes the result into a new Impl through makeImpl, leaving the receiver unchanged. The named
 * sets are built from ICU patterns on their first call and then handed out as shares of that one
 * Impl.
 */
#include "platform/foundation/CharacterSet.h"

#include "platform/foundation/Text.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace platform {

struct CharacterSet::Impl {
    icu::UnicodeSet set;
};

namespace {

std::shared_ptr<const CharacterSet::Impl> makeImpl(const icu::UnicodeSet& set)
{
    // The set cannot move: one copy into the shared part, frozen there.
    auto impl = std::make_shared<CharacterSet::Impl>();
    impl->set = set;
    impl->set.freeze();
    return impl;
}

// Builds a set from an ICU pattern; a syntax error reported through status gives the empty set
// rather than a partly built one.
icu::UnicodeSet setFromPattern(std::string_view pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), status);
    if (U_FAILURE(status))
        return icu::UnicodeSet();
    return set;
}

// A modifiable copy: a plain copy of a frozen set stays frozen and ignores changes.
icu::UnicodeSet thawed(const icu::UnicodeSet& frozen)
{
    std::unique_ptr<icu::UnicodeSet> copy(frozen.cloneAsThawed());
    // A failed clone gives the empty set.
    return copy ? icu::UnicodeSet(*copy) : icu::UnicodeSet();
}

// Collects each code point of UTF-8 text; decodeNext moves offset past the character it returns,
// so the loop ends at the text's end. Repeated characters add nothing new.
icu::UnicodeSet setFromCharacters(std::string_view characters)
{
    icu::UnicodeSet set;
    std::size_t offset = 0;
    while (offset < characters.size())
        set.add(static_cast<UChar32>(text::decodeNext(characters, offset)));
    return set;
}

}

CharacterSet::CharacterSet() : m_impl(makeImpl(icu::UnicodeSet()))
{
}

CharacterSet::CharacterSet(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl))
{
}

// The named sets are built once and shared; the ICU sets are frozen, so reading them from
// several threads is safe.
#define NAMED_SET(name, pattern)                                                           \
    CharacterSet CharacterSet::name()                                                      \
    {                                                                                      \
        static const std::shared_ptr<const Impl> impl = makeImpl(setFromPattern(pattern)); \
        return CharacterSet(impl);                                                         \
    }

NAMED_SET(whitespace, "[[:Zs:]\\u0009]")
NAMED_SET(whitespaceAndNewline, "[[:Z:]\\u0009-\\u000D\\u0085]")
NAMED_SET(newline, "[\\u000A-\\u000D\\u0085\\u2028\\u2029]")
NAMED_SET(punctuation, "[:P:]")
NAMED_SET(alphanumerics, "[[:L:][:M:][:N:]]")
NAMED_SET(decimalDigits, "[:Nd:]")
NAMED_SET(letters, "[[:L:][:M:]]")
NAMED_SET(uppercaseLetters, "[[:Lu:][:Lt:]]")
NAMED_SET(lowercaseLetters, "[:Ll:]")
NAMED_SET(symbols, "[:S:]")
NAMED_SET(controls, "[[:Cc:][:Cf:]]")

#undef NAMED_SET

CharacterSet CharacterSet::fromCharacters(std::string_view characters)
{
    return CharacterSet(makeImpl(setFromCharacters(characters)));
}

CharacterSet CharacterSet::fromRange(char32_t first, char32_t last)
{
    // A start after the end, or a start beyond U+10FFFF, gives the empty set; an end beyond
    // U+10FFFF is clamped, so (0x10FFF0, 0x200000) covers 0x10FFF0..0x10FFFF.
    if (first > last || first > 0x10FFFF)
        return CharacterSet();
    if (last > 0x10FFFF)
        last = 0x10FFFF;
    return CharacterSet(makeImpl(icu::UnicodeSet(static_cast<UChar32>(first), static_cast<UChar32>(last))));
}

CharacterSet CharacterSet::fromPattern(std::string_view pattern)
{
    return CharacterSet(makeImpl(setFromPattern(pattern)));
}

bool CharacterSet::contains(char32_t codePoint) const
{
    // Values above U+10FFFF are outside every set and are turned away before the cast to ICU's
    // signed type.
    return codePoint <= 0x10FFFF && m_impl->set.contains(static_cast<UChar32>(codePoint));
}

bool CharacterSet::isEmpty() const
{
    return m_impl->set.isEmpty();
}

CharacterSet CharacterSet::inverted() const
{
    // The complement covers every code point in 0..0x10FFFF that is not in the set, so inverting
    // the empty set yields all of them.
    icu::UnicodeSet set = thawed(m_impl->set);
    set.complement();
    return CharacterSet(makeImpl(set));
}

CharacterSet CharacterSet::unionWith(const CharacterSet& other) const
{
    icu::UnicodeSet set = thawed(m_impl->set);
    set.addAll(other.m_impl->set);
    return CharacterSet(makeImpl(set));
}

CharacterSet CharacterSet::intersectionWith(const CharacterSet& other) const
{
    icu::UnicodeSet set = thawed(m_impl->set);
    set.retainAll(other.m_impl->set);
    return CharacterSet(makeImpl(set));
}

CharacterSet CharacterSet::adding(std::string_view characters) const
{
    icu::UnicodeSet set = thawed(m_impl->set);
    set.addAll(setFromCharacters(characters));
    return CharacterSet(makeImpl(set));
}

CharacterSet CharacterSet::removing(std::string_view characters) const
{
    icu::UnicodeSet set = thawed(m_impl->set);
    set.removeAll(setFromCharacters(characters));
    return CharacterSet(makeImpl(set));
}

}
