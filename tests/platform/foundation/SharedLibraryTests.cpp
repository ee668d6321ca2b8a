/*
 * Tests LibraryFunctions, a table of function pointers that a bind function fills from a shared
 * library on the first get. The Zlib table is bound against the zlib the tests already link, so
 * calls made through it can be compared with direct calls. The failing cases check that a missing
 * library or a missing symbol turns into an error whose message names it, on every get.
 */
#include "platform/foundation/SharedLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

using namespace platform;

namespace {

// zlib's runtime name on Debian; the tests link it already, so opening it loads nothing new.
constexpr const char* kZlib = "libz.so.1";

struct Zlib {
    decltype(&::zlibVersion) version {};
    decltype(&::crc32) crc {};
};

Result<void> bindZlib(const SharedLibrary& library, Zlib& zlib)
{
    TRY(library.resolve(zlib.version, TELLORA_SYMBOL(zlibVersion)));
    return library.resolve(zlib.crc, TELLORA_SYMBOL(crc32));
}

Result<void> bindMissingFunction(const SharedLibrary& library, Zlib& zlib)
{
    return library.resolve(zlib.version, "tellora_no_such_function");
}

}

TEST(SharedLibrary, ResolvesTheTableOnceAndCallsThroughIt)
{
    // constinit requires the table to be constant-initialized, so the library is opened only by
    // get, not during static initialization.
    static constinit LibraryFunctions<Zlib> zlib(kZlib, bindZlib);
    const auto& first = zlib.get();
    ASSERT_TRUE(first.ok()) << first.error().localizedDescription();
    // The same address on the second get shows that the stored result is returned rather than
    // rebuilt.
    EXPECT_EQ(&first, &zlib.get());
    EXPECT_STREQ(first->version(), ::zlibVersion());
    const unsigned char bytes[] = "123456789";
    // The table's crc pointer is called over the nine digit bytes, leaving out the array's
    // terminating zero.
    EXPECT_EQ(first->crc(0, bytes, 9), 0xCBF43926u);
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt)
{
    // Tables live as long as the program, as the features' own do.
    static constinit LibraryFunctions<Zlib> missingLibrary("libtellora-no-such-library.so.7", bindZlib);
    static constinit LibraryFunctions<Zlib> missingFunction(kZlib, bindMissingFunction);
    struct Case {
        LibraryFunctions<Zlib>& functions;
        std::string expected;
    };
    const Case cases[] = {
        { missingLibrary, "The library libtellora-no-such-library.so.7 could not be loaded: " },
        { missingFunction, "The library libz.so.1 has no function tellora_no_such_function: " },
    };
    for (const auto& c : cases) {
        // Each table is asked twice, and the second get must still fail with the same leading
        // message.
        for (int call = 0; call < 2; ++call) {
            const auto& loaded = c.functions.get();
            ASSERT_FALSE(loaded.ok()) << c.expected;
            // rfind at position 0 is a prefix test. The text after the colon is not checked.
            EXPECT_EQ(loaded.error().localizedDescription().rfind(c.expected, 0), 0u) << loaded.error().localizedDescription();
        }
    }
}
