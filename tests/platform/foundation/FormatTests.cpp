/*
 * Tests platform::format, a printf-like formatter that also takes %@ for strings, Values, Errors
 * and other objects. It checks each argument against its directive and prints placeholders instead
 * of crashing when an argument is missing or of the wrong kind. check compares actual and expected
 * strings row by row, so one call holds many cases. The last test shows that numbers use a point
 * as the decimal separator whatever LC_NUMERIC says.
 */
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using platform::format;

namespace {

// Holds an already formatted string and the string it must equal.
struct Case {
    std::string actual;
    std::string expected;
};

// Reports the row index so a failing case can be found in a long list.
void check(const std::vector<Case>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "row " << i;
}

TEST(Format, ConversionsFlagsWidthsAndPrecisions)
{
    // A std::string works with %@, and width and precision apply to it as they do to %s.
    std::string title = "Tellora";
    check({
        { format("chars: %d words: %d lines: %d", 12, 3, 1), "chars: 12 words: 3 lines: 1" },
        { format("%i|%5d|%-5d|%05d|%+d|% d", 7, 42, 42, 42, 42, 42), "7|   42|42   |00042|+42| 42" },
        { format("%u %lu %llu %qu %ld %lld", 1u, 2ul, 3ull, 4ull, -5l, -6ll), "1 2 3 4 -5 -6" },
        { format("%f|%.2f|%.0f|%8.3f|%e|%g|%G", 1.5, 3.14159, 2.5, -1.0, 12345.678, 0.0001, 1e-10),
            "1.500000|3.14|2|  -1.000|1.234568e+04|0.0001|1E-10" },
        { format("%x %X %02x %04x %#x %o", 255, 255, 10, 0xab, 255, 8), "ff FF 0a 00ab 0xff 10" },
        { format("%c%c %C", 'O', 'K', 0x20AC), "OK \xE2\x82\xAC" },
        { format("%s and %@", "c string", title), "c string and Tellora" },
        { format("[%10@][%-10@][%.3@]", title, title, title), "[   Tellora][Tellora   ][Tel]" },
        { format("%4.4s err", "wrtxyz"), "wrtx err" },
        { format("100%% sure%%"), "100% sure%" },
        { format("%*d|%-*d|%.*f", 4, 7, 3, 7, 1, 2.25), "   7|7  |2.2" },
        { format("%2$@ %1$@", "world", "hello"), "hello world" },
    });
}

// The modifier decides the width an integer is cut to before printing: %hi takes 70000 modulo
// 65536, giving 4464; %hhd takes 300 modulo 256, giving 44; %d of 2^32 keeps the low 32 bits,
// giving 0.
TEST(Format, IntegersAreCutToTheWidthTheModifierNames)
{
    check({
        { format("%x", -1), "ffffffff" },
        { format("%lx", -1L), "ffffffffffffffff" },
        { format("0x%x", 0xDEADBEEFu), "0xdeadbeef" },
        { format("%hi", 70000), "4464" },
        { format("%hhd", 300), "44" },
        { format("%u", -1), "4294967295" },
        { format("%d", 4294967296LL), "0" },
        { format("%lld", INT64_MIN), "-9223372036854775808" },
        { format("%llu", UINT64_MAX), "18446744073709551615" },
        { format("%d", true), "1" },
        // A real where an integer is expected is truncated, and the other way round.
        { format("%d", 2.9), "2" },
        { format("%.1f", 3), "3.0" },
    });
}

TEST(Format, ValuesErrorsAndPointersPrintTheirDescriptions)
{
    using platform::Value;
    // The dictionary's description sorts keys, so count comes before name, and quotes the value
    // that contains a space.
    platform::Dictionary dictionary { { "name", Value("two words") }, { "count", Value(2) } };
    platform::Error error("NSURLErrorDomain", -1009, { { platform::kLocalizedDescriptionKey, Value("offline") } });
    // Data prints in groups of four bytes, a Date 86400.5 seconds after 1970 prints as the next
    // day at midnight UTC with the fraction dropped, and an Error shows its domain, code and
    // quoted localized description.
    check({
        { format("%@", Value("text")), "text" },
        { format("%@ %@ %@", Value(42), Value(0.1), Value(true)), "42 0.1 1" },
        { format("%d", Value(42)), "42" },
        { format("%@", 2.5), "2.5" },
        { format("%@", Value(platform::Array { Value("a"), Value(1) })), "(\n    a,\n    1\n)" },
        { format("%@", Value(dictionary)), "{\n    count = 2;\n    name = \"two words\";\n}" },
        { format("%@", Value(platform::Data { 1, 2, 0xab, 0xcd, 0xef })), "<0102abcd ef>" },
        { format("%@", Value(platform::Date { 86400.5 })), "1970-01-02 00:00:00 +0000" },
        { format("Error: %@", error), "Error: Error Domain=NSURLErrorDomain Code=-1009 \"offline\"" },
        { format("%@ %s", nullptr, static_cast<const char*>(nullptr)), "(null) (null)" },
        { format("%@", Value()), "(null)" },
        { format("%p", reinterpret_cast<const void*>(0x1234)), "0x1234" },
    });
}

TEST(Format, MissingOrWrongArgumentsPrintPlaceholdersNeverCrash)
{
    std::string missing(platform::kMissingArgument);
    std::string wrong(platform::kWrongArgument);
    // A missing argument prints kMissingArgument and one of the wrong kind prints kWrongArgument;
    // formatting goes on after either.
    check({
        { format("%d and %@", 1), "1 and " + missing },
        { format("%@"), missing },
        { format("%d", "text"), wrong },
        { format("%s", 5), wrong },
        { format("%c", "x"), wrong },
        { format("%f", platform::Value(platform::Array {})), wrong },
        { format("%3$@", "a"), missing },
        // Unknown or unfinished directives stay as written and take no argument.
        { format("say %20yes %d", 3), "say %20yes 3" },
        { format("100%", 1), "100%" },
        { format("%n%d", 4), "%n4" },
        // A huge width is capped instead of exhausting memory.
        { std::to_string(format("%999999999d", 1).size()), "4096" },
    });
}

// Switches LC_NUMERIC to a locale with a decimal comma, building one with localedef in
// the test's temporary folder when the machine has none installed.
bool useDecimalCommaLocale()
{
    // Uses an installed locale when there is one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return true;
    // Otherwise compiles de_DE with localedef into a private folder, then points LOCPATH at it so
    // setlocale looks there.
    std::string folder = platform::Folders::temporary() + "/locales";
    ::mkdir(folder.c_str(), 0700);
    std::string output = folder + "/de_DE.UTF-8";
    const char* argv[] = { "localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr };
    pid_t child;
    // The test skips if localedef cannot be started; its exit status is not checked, and the final
    // setlocale reports whether the build worked.
    if (::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    ::setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(Format, DecimalSeparatorIgnoresTheProcessLocale)
{
    // A toolkit may switch the process to the user's locale; numbers must not follow.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copies the locale name because the pointer setlocale returns may be overwritten by the next
    // call.
    std::string saved = previous ? previous : "C";
    if (!useDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma available";
    // snprintf follows the process locale and gives "1,5", proving the comma locale is active
    // while format is called.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    std::string formatted = format("%.2f %@", 1.5, 0.25);
    // Restores the locale before the expectations so a failing check cannot leave it switched.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(probe, "1,5");
    EXPECT_EQ(formatted, "1.50 0.25");
}

}
