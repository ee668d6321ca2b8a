/*
 * Tests how Settings layers its sources: shipped defaults from settings/defaults.conf in the
 * resources folder, a user settings.conf in the configuration folder, then values set in process,
 * with later layers winning. The fixture writes both files, points Folders at its own temporary
 * bundle and resets Settings. TearDown removes the user file, restores the saved resources folder
 * and resets again, so the real folder is used afterwards.
 */
#include "platform/foundation/Settings.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::FileManager;
using platform::Folders;
using platform::Settings;

namespace {

// A bundle folder of our own with shipped defaults, and a user file in the configuration
// folder.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The real resources folder is saved here so TearDown can put it back.
        m_resources = Folders::resources();
        std::string bundle = Folders::temporary() + "/settings-bundle";
        ASSERT_TRUE(FileManager::createDirectory(bundle + "/settings", platform::Intermediates::Create));
        // Each line tests a parsing rule: a comment, keys with and without blanks around "=", a
        // padded value that itself contains "=" and ends in CR LF, a line with no "=", a yes flag,
        // and an integer with trailing letters.
        ASSERT_TRUE(FileManager::writeText(bundle + "/settings/defaults.conf",
            "# shipped\n"
            "speech.host = speech.example.test\n"
            "speech.port = 8080\n"
            "cloud.key=shipped-key\n"
            "  padded.value   =   a = b  \r\n"
            "not a setting line\n"
            "flag.on = yes\n"
            "port.bad = 80x\n"));
        ASSERT_TRUE(FileManager::writeText(Folders::configuration() + "/settings.conf", "speech.port = 9090\n"));
        Folders::setResources(bundle);
        Settings::reset();
    }
    void TearDown() override
    {
        (void)FileManager::removeItem(Folders::configuration() + "/settings.conf");
        Folders::setResources(m_resources);
        Settings::reset();
    }

    std::string m_resources;
};

}

TEST_F(SettingsTest, LaterSourcesWin)
{
    EXPECT_EQ(Settings::string("speech.host"), "speech.example.test");
    EXPECT_EQ(Settings::integer("speech.port"), 9090) << "the user's file overrides the shipped one";
    Settings::set("speech.port", "7070");
    EXPECT_EQ(Settings::integer("speech.port"), 7070) << "in-process values override both";
    Settings::remove("speech.port");
    // Removing the in-process value exposes the user file's 9090 again, not the shipped 8080.
    EXPECT_EQ(Settings::integer("speech.port"), 9090);
    EXPECT_EQ(Settings::string("cloud.key"), "shipped-key");
}

TEST_F(SettingsTest, ReadsLinesLeniently)
{
    // Only the first "=" splits key from value, and the blanks and CR around the value are
    // trimmed.
    EXPECT_EQ(Settings::string("padded.value"), "a = b");
    EXPECT_FALSE(Settings::value("not a setting line"));
    EXPECT_FALSE(Settings::value("missing"));
    EXPECT_EQ(Settings::string("missing", "fallback"), "fallback");
    // "80x" is not read as 80, so the given default of 443 comes back.
    EXPECT_EQ(Settings::integer("port.bad", 443), 443);
    EXPECT_TRUE(Settings::boolean("flag.on"));
    EXPECT_TRUE(Settings::boolean("missing.flag", true));
}
