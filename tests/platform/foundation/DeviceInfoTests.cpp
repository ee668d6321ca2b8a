/*
 * Tests DeviceInfo's pure parsers for locale, languages and meminfo text, its system values, its
 * overrides and the stored unique identifier. Overrides replace only the fields they name, and the
 * fixture's reset after each test clears them, along with any cached identifier.
 */
#include "platform/foundation/DeviceInfo.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::DeviceIdiom;
using platform::DeviceInfo;

namespace {

struct DeviceInfoTest : testing::Test {
    // Resetting here keeps the overrides and setIdiom from reaching other tests.
    void TearDown() override { DeviceInfo::reset(); }
};

}

TEST_F(DeviceInfoTest, LocaleAndLanguagesComeFromTheEnvironmentValues)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        const char* locale;
        std::vector<std::string> languages;
    };
    // LC_ALL takes precedence over LC_MESSAGES, and LC_MESSAGES over LANG. An empty, C or POSIX
    // value gives en_US, even "C" in LC_ALL over a set LANG. Encoding, @-modifier and anything
    // after a ';' are cut off. The LANGUAGE list keeps only language codes, drops duplicates, C
    // and empty entries, and falls back to the locale's language when nothing remains.
    const Case cases[] = {
        { "", "", "en_US.UTF-8", "", "en_US", { "en" } },
        { "", "", "", "", "en_US", { "en" } },
        { "C", "", "de_DE.UTF-8", "", "en_US", { "en" } },
        { "", "", "POSIX", "", "en_US", { "en" } },
        { "fr_CA.UTF-8", "", "de_DE.UTF-8", "", "fr_CA", { "fr" } },
        { "", "it_IT", "de_DE", "", "it_IT", { "it" } },
        { "", "", "de_DE.ISO-8859-15@euro", "", "de_DE", { "de" } },
        { "", "", "pt_BR.UTF-8", "pt_BR:pt:en", "pt_BR", { "pt", "en" } },
        { "", "", "nl_NL.UTF-8", "::C:", "nl_NL", { "nl" } },
        { "", "", "en_US;rm -rf", "", "en_US", { "en" } },
    };
    for (const Case& c : cases) {
        // The arguments are LC_ALL, LC_MESSAGES and LANG in that order.
        std::string locale = DeviceInfo::localeIdentifierFrom(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(locale, c.locale) << c.lang;
        EXPECT_EQ(DeviceInfo::preferredLanguagesFrom(c.language, locale), c.languages) << c.lang << " " << c.language;
    }

    DeviceInfo::override({ .localeIdentifier = "sv_FI" });
    // The country code is the part after the underscore; a locale with no region gives an empty
    // code.
    EXPECT_EQ(DeviceInfo::countryCode(), "FI");
    DeviceInfo::override({ .localeIdentifier = "eo" });
    EXPECT_EQ(DeviceInfo::countryCode(), "");
}

TEST_F(DeviceInfoTest, FreeMemoryIsCountedIn64Bits)
{
    struct Case {
        const char* meminfo;
        std::optional<std::uint64_t> kib;
    };
    // MemAvailable is used when present; otherwise MemFree is used. Input that has neither, that
    // has no number, or that only has a look-alike key gives nullopt.
    const Case cases[] = {
        { "MemTotal:       16316412 kB\nMemFree:          812344 kB\nMemAvailable:   9876543 kB\n", 9876543 },
        // Beyond 4 GiB expressed in KiB times 1024 would wrap a 32-bit count.
        { "MemFree:        5000000000 kB\n", 5000000000ULL },
        { "MemFree:           1999 kB\n", 1999 },
        { "MemTotal: 100 kB\n", std::nullopt },
        { "MemFree: lots kB\n", std::nullopt },
        { "MemFreeish: 5 kB\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceInfo::freeMemoryKiBFromMeminfo(c.meminfo), c.kib) << c.meminfo;

    // Reads this machine's real /proc/meminfo.
    EXPECT_TRUE(DeviceInfo::freeMemoryKiB().has_value()) << "this machine has a /proc/meminfo";
    DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(1999) });
    EXPECT_EQ(DeviceInfo::freeMemoryKiB(), 1999u);
}

TEST_F(DeviceInfoTest, IdiomDefaultsToTabletAndOverridesReplaceSystemValues)
{
    // With no override the idiom is Tablet, and the model name follows the idiom.
    EXPECT_EQ(DeviceInfo::idiom(), DeviceIdiom::Tablet);
    EXPECT_EQ(DeviceInfo::model(), "Tablet");
    DeviceInfo::setIdiom(DeviceIdiom::Phone);
    EXPECT_FALSE(DeviceInfo::isTablet());
    EXPECT_EQ(DeviceInfo::model(), "Phone");

    EXPECT_EQ(DeviceInfo::systemName(), "Linux");
    EXPECT_FALSE(DeviceInfo::machine().empty());
    std::string version = DeviceInfo::systemVersion();
    EXPECT_FALSE(version.empty());
    // The system version may contain only digits and dots.
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;

    DeviceInfo::override({ .systemVersion = "5.1", .preferredLanguages = std::vector<std::string> { "de", "en" } });
    EXPECT_EQ(DeviceInfo::systemVersion(), "5.1");
    EXPECT_EQ(DeviceInfo::preferredLanguages(), (std::vector<std::string> { "de", "en" }));
    // Fields left out of an override still come from the system.
    EXPECT_EQ(DeviceInfo::systemName(), "Linux") << "unset fields still read the system";
    DeviceInfo::reset();
    // reset also undoes setIdiom.
    EXPECT_EQ(DeviceInfo::idiom(), DeviceIdiom::Tablet);
}

TEST_F(DeviceInfoTest, UniqueIdentifierIsMadeOnceAndKept)
{
    // The stored identifier is removed first so the first call must create it.
    std::string path = platform::Folders::configuration() + "/device-identifier";
    (void)platform::FileManager::removeItem(path);
    std::string first = DeviceInfo::uniqueIdentifier();
    EXPECT_TRUE(platform::Folders::isUUIDForm(first)) << first;
    // Reset drops the cached value, so this call must read the identifier stored in the file.
    DeviceInfo::reset(); // as a new process would start
    EXPECT_EQ(DeviceInfo::uniqueIdentifier(), first);

    // Stored text that is not in UUID form is replaced by a new identifier.
    ASSERT_TRUE(platform::FileManager::writeText(path, "not an identifier"));
    DeviceInfo::reset();
    std::string replaced = DeviceInfo::uniqueIdentifier();
    EXPECT_TRUE(platform::Folders::isUUIDForm(replaced));
    EXPECT_NE(replaced, first);
}
