/*
 * Checks the identifier and random-number helpers: fresh UUID strings are well formed, upper case
 * and unique, secure random bytes differ between calls, and an installed fixed source makes
 * random32 and randomBelow repeatable until it is removed.
 */
#include "platform/foundation/Folders.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/UUID.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace platform;

namespace {

TEST(UUID, FreshIdentifiersAreUpperCaseRandomAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string id = makeUUIDString();
        // 32 hex digits plus four hyphens make 36 characters.
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(Folders::isUUIDForm(id)) << id;
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
        // Index 14 is the first digit of the third group, which holds the version.
        EXPECT_EQ(id[14], '4') << id; // random version
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Random, SecureBytesAreFreshEachTime)
{
    auto first = secureRandomBytes(32);
    auto second = secureRandomBytes(32);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(first->size(), 32u);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(secureRandomBytes(0)->empty());
}

TEST(Random, TestsCanInstallAFixedSequence)
{
    installRandomSource(std::make_shared<FixedRandomSource>(std::vector<std::uint32_t> { 7, 1499, 4000000000u }));
    EXPECT_EQ(random32(), 7u);
    EXPECT_EQ(random32(), 1499u);
    EXPECT_EQ(random32(), 4000000000u);
    EXPECT_EQ(random32(), 7u); // the sequence repeats
    // randomBelow skips the values below 2^32 mod 1000 (= 296), which would favour small
    // remainders, and takes the next one.
    installRandomSource(std::make_shared<FixedRandomSource>(std::vector<std::uint32_t> { 5, 1234 }));
    EXPECT_EQ(randomBelow(1000), 234u);
    // With { 5, 1234 } still installed, randomBelow(3) would only give 5 % 3 = 2 and 1234 % 3 = 1,
    // so the three-value check below needs the fixed source gone.
    installRandomSource(nullptr);

    std::map<std::uint32_t, int> counts;
    for (int i = 0; i < 3000; ++i)
        ++counts[randomBelow(3)];
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(randomBelow(0), 0u);
}

}
