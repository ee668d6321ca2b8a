/*
 * Exercises the byte scanner and the free functions that extend the text Scanner. The tests cover
 * where each reading stops and what text it yields, how line numbers are counted, and whether both
 * scanners read C and C++ comments alike with the same error codes, messages and locations. They
 * also cover how the text scanner steps back over UTF-16 pairs.
 */
#include "utilities/CDataScanner.h"
#include "utilities/CDataScannerExtensions.h"

#include <gtest/gtest.h>

using platform::Data;
using platform::Error;
using platform::Scanner;

namespace {

// Copies the bytes with no terminator, so the scanner sees exactly the characters given.
Data bytesOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

}

// Each case sets a start location, runs one reading, and checks its result, the text and the byte
// location after it.
TEST(CDataScanner, TextReadingsStopWhereTheyShould)
{
    enum class Op { UpToString, UpToLinebreak, String, Remaining };
    struct Case {
        const char* input;
        std::size_t from;
        Op op;
        const char* argument;
        bool ok;
        const char* text;
        std::size_t end;
    };
    // A stop string at the start fails without moving, and one that never appears takes
    // everything. An invalid byte reads as U+FFFD while the location still counts bytes, so "x\xff
    // y" ends at 4. A failed string match leaves the location where it was, and remainingString
    // does not move it.
    const Case cases[] = {
        { "abc*/def", 0, Op::UpToString, "*/", true, "abc", 3 },
        { "*/def", 0, Op::UpToString, "*/", false, "", 0 },
        { "ab*", 0, Op::UpToString, "*/", true, "ab*", 3 },
        { "x\xff y\r\nz", 0, Op::UpToLinebreak, nullptr, true, "x\uFFFD y", 4 },
        { "x\ny", 1, Op::UpToLinebreak, nullptr, false, "", 1 },
        { "abc", 3, Op::UpToLinebreak, nullptr, false, "", 3 },
        { "caf\u00e9", 0, Op::String, "caf", true, "caf", 3 },
        { "caf\u00e9", 0, Op::String, "cab", false, "", 0 },
        { "ca", 0, Op::String, "cab", false, "", 0 },
        { "ab\xff"
          "c",
            2, Op::Remaining, nullptr, true,
            "\uFFFD"
            "c",
            2 },
        { "ab", 2, Op::Remaining, nullptr, true, "", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " from " << c.from);
        auto scanner = CDataScanner::scannerWithData(bytesOf(c.input));
        scanner->setScanLocation(c.from);
        std::string text;
        bool ok = true;
        switch (c.op) {
        case Op::UpToString:
            ok = scanner->scanUpToString_intoString(c.argument, &text);
            break;
        case Op::UpToLinebreak:
            ok = scanner->scanUpToCharactersFromSet_intoString(CDataScanner::linebreakCharacters(), &text);
            break;
        case Op::String:
            ok = scanner->scanString_intoString(c.argument, &text);
            break;
        case Op::Remaining:
            text = scanner->remainingString();
            break;
        }
        // ok stays true for the Remaining case, which has no result of its own.
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(scanner->scanLocation(), c.end);
    }
}

TEST(CDataScanner, LineOfScanLocationCountsEveryBreakByte)
{
    // A carriage return and line feed pair counts twice, as the reader's error lines do.
    auto scanner = CDataScanner::scannerWithData(bytesOf("a\nb\r\nc"));
    // The line is the count of break bytes before the location: at 4 the \n at 1 and the \r at 3
    // give 2. A location past the end counts all three.
    const std::pair<std::size_t, long> cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 4, 2 }, { 5, 3 }, { 99, 3 } };
    for (auto [location, line] : cases) {
        scanner->setScanLocation(location);
        EXPECT_EQ(scanner->lineOfScanLocation(), line) << "at " << location;
    }
}

// The same comments read by the byte scanner and by the text scanner. Inputs are ASCII,
// so byte offsets and UTF-16 offsets agree.
TEST(CDataScanner, CommentsReadTheSameOverBytesAndText)
{
    enum class Style { C, CPlusPlus };
    struct Case {
        const char* input;
        Style style;
        bool ok;
        const char* comment;
        std::size_t end;
        long code; // 0: no error
    };
    const Case cases[] = {
        { "/* note */x", Style::C, true, " note ", 10, 0 },
        { "/**/", Style::C, true, "", 4, 0 },
        { "/* a * / b */", Style::C, true, " a * / b ", 13, 0 },
        { "/* a /* b */", Style::C, false, "", 0, kCDataScannerCommentNested },
        { "/* open", Style::C, false, "", 0, kCDataScannerCommentNotTerminated },
        { "/*/", Style::C, false, "", 0, kCDataScannerCommentNotTerminated },
        { "x/* */", Style::C, false, "", 0, 0 },
        { "// rest\r\n\nnext", Style::CPlusPlus, true, " rest", 10, 0 },
        { "// to the end", Style::CPlusPlus, true, " to the end", 13, 0 },
        { "//\nnext", Style::CPlusPlus, true, "", 3, 0 },
        { "/ /", Style::CPlusPlus, false, "", 0, 0 },
    };
    const std::map<long, std::string> messages {
        { kCDataScannerCommentNested, "C style comments should not be nested." },
        { kCDataScannerCommentNotTerminated, "Started to scan a C style comment but it wasn't terminated." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Every failing C case reports location 0, where the comment began, in the error's user
        // info.
        auto check = [&](bool ok, const std::string& comment, std::size_t end, const Error& error) {
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(comment, c.comment);
            EXPECT_EQ(end, c.end);
            EXPECT_EQ(error.code(), c.code);
            if (c.code) {
                EXPECT_EQ(error.domain(), kCDataScannerErrorDomain);
                EXPECT_EQ(error.localizedDescription(), messages.at(c.code));
                EXPECT_EQ(error.userInfo().at("location").asInteger(), 0);
            }
        };

        auto bytes = CDataScanner::scannerWithData(bytesOf(c.input));
        std::string comment;
        Error error;
        // The C++ reading takes no error argument, so its error stays empty.
        bool ok = c.style == Style::C ? bytes->scanCStyleComment(&comment, &error) : bytes->scanCPlusPlusStyleComment(&comment);
        check(ok, comment, bytes->scanLocation(), error);

        Scanner text(c.input);
        comment.clear();
        // The error is reset so that nothing from the byte scanner's run is checked again.
        error = Error();
        ok = c.style == Style::C ? scanCStyleComment(text, &comment, &error) : scanCPlusPlusStyleComment(text, &comment);
        check(ok, comment, text.scanLocation(), error);
        // The scanner's own skipping comes back once the comment is read.
        EXPECT_TRUE(text.charactersToBeSkipped().has_value());
    }

    // The text scanner passes over white space before a comment, as all its scans do, and
    // a failure puts it back where it stood.
    Scanner text("  /* x */ y");
    EXPECT_TRUE(scanCStyleComment(text, nullptr, nullptr));
    EXPECT_EQ(text.scanLocation(), 9u);
    Scanner open("  /* x");
    Error error;
    EXPECT_FALSE(scanCStyleComment(open, nullptr, &error));
    // A failure goes back to 0, before the white space, while the error's location, 2, is where
    // the comment started.
    EXPECT_EQ(open.scanLocation(), 0u);
    EXPECT_EQ(error.userInfo().at("location").asInteger(), 2);
}

TEST(CDataScanner, TextScannerStepsBackWithinTheText)
{
    // "a", a character outside the basic plane (two UTF-16 units), "b".
    Scanner scanner("a\U0001F600b");
    // In UTF-16 units, "a" is at 0, the pair at 1 and 2, and "b" at 3.
    scanner.setScanLocation(3);
    EXPECT_EQ(currentCharacter(scanner), u'b');
    Error error;
    // Backtracking 4 from location 3 would go before the start, so it fails and the location stays
    // at 3.
    EXPECT_FALSE(backtrack(scanner, 4, &error));
    EXPECT_EQ(error.code(), kCDataScannerBacktrackedTooFar);
    EXPECT_EQ(error.localizedDescription(), "Backtracked too far.");
    EXPECT_EQ(scanner.scanLocation(), 3u);
    // One unit back lands inside the pair, so the location backs off to its start.
    EXPECT_TRUE(backtrack(scanner, 1, nullptr));
    EXPECT_EQ(scanner.scanLocation(), 1u);
    EXPECT_EQ(currentCharacter(scanner), char16_t(0xD83D));
    EXPECT_TRUE(backtrack(scanner, 1, nullptr));
    EXPECT_EQ(currentCharacter(scanner), u'a');
    scanner.setScanLocation(4);
    // Location 4 is the end of the text, where currentCharacter gives 0.
    EXPECT_EQ(currentCharacter(scanner), 0);

    const auto linebreaks = linebreaksCharacterSet();
    // Besides CR and LF, the set holds NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR, but not
    // vertical tab or other white space.
    for (char32_t c : { U'\n', U'\r', U'\u0085', U'\u2028', U'\u2029' })
        EXPECT_TRUE(linebreaks.contains(c)) << std::hex << unsigned(c);
    for (char32_t c : { U' ', U'\t', U'\v', U'a' })
        EXPECT_FALSE(linebreaks.contains(c)) << std::hex << unsigned(c);
}
