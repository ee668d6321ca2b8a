/*
 * Tests Bundle against a small bundle built fresh for each test, plus the parser for string tables
 * and the application's main bundle. The fixture writes resources, a subfolder, English and German
 * .lproj folders and a folder not named like a language. It also overrides the preferred languages
 * to French then German, so German comes first because no French folder exists. TearDown resets
 * DeviceInfo so the override does not reach other tests.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using platform::Bundle;
using platform::DeviceInfo;
using platform::FileManager;
using platform::Intermediates;
using platform::Value;

namespace {

// A small bundle: a root resource, one in a subfolder, English and German folders.
class BundleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test so tests never share files.
        m_root = platform::Folders::temporary() + "/bundle-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // The empty entry creates the root itself; Create also makes missing parent folders.
        for (const char* folder : { "", "/jslibs", "/en.lproj", "/de.lproj", "/notalanguage" })
            ASSERT_TRUE(FileManager::createDirectory(m_root + folder, Intermediates::Create));
        write("/Info.plist", "<plist><dict><key>CFBundleVersion</key><string>7.1</string></dict></plist>");
        write("/bkglauncher.png", "png");
        write("/jslibs/reader.js", "js");
        write("/de.lproj/only-german.txt", "de");
        write("/en.lproj/Localizable.strings", "\"Close\" = \"Close it\";\n\"Cancel\" = \"Cancel\";\n");
        // A comment plus a \U escape checks that the German table is parsed, not copied verbatim.
        write("/de.lproj/Localizable.strings", "/* German */\n\"Close\" = \"Schlie\\U00dfen\";\n");
        write("/en.lproj/Errors.strings", "\"Server error\" = \"The server failed\";");
        // French has no folder, so lookups go to German, then English.
        DeviceInfo::override({ .preferredLanguages = std::vector<std::string> { "fr", "de" } });
    }
    void TearDown() override { DeviceInfo::reset(); }

    void write(const std::string& relative, const std::string& text) { ASSERT_TRUE(FileManager::writeText(m_root + relative, text)); }

    std::string m_root;
};

}

TEST_F(BundleTest, FindsResourcesByNameTypeAndSubfolder)
{
    // Accepts a root with a trailing slash; the next tests use one without.
    Bundle bundle(m_root + "/");
    EXPECT_EQ(bundle.pathForResource("bkglauncher", "png"), m_root + "/bkglauncher.png");
    // A name that already carries its extension, with an empty type, is found too.
    EXPECT_EQ(bundle.pathForResource("bkglauncher.png", ""), m_root + "/bkglauncher.png");
    EXPECT_EQ(bundle.pathForResource("reader", "js", "jslibs"), m_root + "/jslibs/reader.js");
    // A resource that exists only inside a language folder is found from the root lookup.
    EXPECT_EQ(bundle.pathForResource("only-german", "txt"), m_root + "/de.lproj/only-german.txt");
    // A resource in a subfolder is not found unless the subfolder is named.
    EXPECT_FALSE(bundle.pathForResource("reader", "js")) << "not outside its subfolder";
    EXPECT_FALSE(bundle.pathForResource("bkglauncher", "jpg"));
    // Parent steps, absolute paths and an empty name all give no path, and so does a subfolder
    // that climbs out of the bundle.
    for (const char* escaping : { "../bundle-x", "/etc/passwd", "" })
        EXPECT_FALSE(bundle.pathForResource(escaping, "")) << escaping;
    EXPECT_FALSE(bundle.pathForResource("passwd", "", "../../../../etc"));

    // Only the .lproj folders count; "notalanguage" has no such suffix.
    EXPECT_EQ(bundle.localizations(), (std::vector<std::string> { "de", "en" }));
    EXPECT_EQ(bundle.preferredLocalizations(), (std::vector<std::string> { "de", "en" }));
}

TEST_F(BundleTest, StringTablesFollowThePreferredLanguagesAndFallBackToTheKey)
{
    Bundle bundle(m_root);
    // The \U00df escape in the German table decodes to UTF-8 ß.
    EXPECT_EQ(bundle.localizedString("Close"), "Schlie\u00dfen");
    // A key missing from the German table falls through to the English one.
    EXPECT_EQ(bundle.localizedString("Cancel"), "Cancel") << "missing in German, found in English";
    EXPECT_EQ(bundle.localizedString("Saved!"), "Saved!");
    // The second argument replaces the key as the fallback when no table has the entry.
    EXPECT_EQ(bundle.localizedString("Saved!", "Gespeichert"), "Gespeichert");
    EXPECT_EQ(bundle.localizedString("Server error", "", "Errors"), "The server failed");
    // A missing table also falls back to the key.
    EXPECT_EQ(bundle.localizedString("Close", "", "NoSuchTable"), "Close");

    // A bundle with no language folders returns keys unchanged.
    Bundle noTables(m_root + "/jslibs");
    EXPECT_EQ(noTables.localizedString("Close"), "Close");
}

TEST_F(BundleTest, StringTablesInUTF16AndAsPropertyLists)
{
    // The FF FE byte order mark marks the table as UTF-16 little-endian.
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("\"Title\" = \"T\xc3\xadtulo\";")) {
        // The sample is ASCII apart from one two-byte letter, written out as UTF-16LE.
        if (static_cast<unsigned char>(c) == 0xc3)
            continue;
        unsigned char unit = static_cast<unsigned char>(c) == 0xad ? 0xed : static_cast<unsigned char>(c);
        utf16 += static_cast<char>(unit);
        utf16 += '\0';
    }
    write("/en.lproj/Wide.strings", utf16);
    write("/en.lproj/Listed.strings", "<plist><dict><key>Hello</key><string>Hi</string></dict></plist>");
    Bundle bundle(m_root);
    EXPECT_EQ(bundle.localizedString("Title", "", "Wide"), "T\u00edtulo");
    EXPECT_EQ(bundle.localizedString("Hello", "", "Listed"), "Hi");
}

TEST(BundleStrings, ParsesEntriesEscapesAndComments)
{
    // Covers line and block comments, escaped quotes and backslashes, surrogate-pair \U escapes,
    // unquoted keys and values, a key with no value, and a repeated key.
    auto parsed = Bundle::parseStrings(R"(// line comment
/* block
   comment */ "a" = "1";
"quote \"q\" back\\slash" = "tab\tnew\nline";
"emoji" = "\UD83D\UDE00 \u00e9";
bare_key = bare.value;
"same";
"dup" = "first"; "dup" = "second";)");
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.entries.at("a"), "1");
    EXPECT_EQ(parsed.entries.at("quote \"q\" back\\slash"), "tab\tnew\nline");
    EXPECT_EQ(parsed.entries.at("emoji"), "\U0001F600 \u00e9");
    EXPECT_EQ(parsed.entries.at("bare_key"), "bare.value");
    // A key with no value maps to itself.
    EXPECT_EQ(parsed.entries.at("same"), "same");
    // With a repeated key, the later entry wins.
    EXPECT_EQ(parsed.entries.at("dup"), "second");

    struct Case {
        const char* text;
        int line;
        std::size_t kept;
    };
    const Case broken[] = {
        { "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", 3, 1 },
        { "\"a\" = \"unterminated;", 1, 0 },
        { "\"a\" = \"1\"; /* open", 1, 1 },
        { "\"a\" = \"\\U12\";", 1, 0 },
        { "= \"x\";", 1, 0 },
    };
    for (const Case& c : broken) {
        auto result = Bundle::parseStrings(c.text);
        EXPECT_FALSE(result.error.empty()) << c.text;
        EXPECT_EQ(result.line, c.line) << c.text;
        EXPECT_EQ(result.entries.size(), c.kept) << c.text;
    }
}

// Resets the cached main bundle so it is rebuilt from the resources folder.
TEST(MainBundle, InformationDictionaryDeclaresNamesVersionsAndSchemes)
{
    Bundle::resetMain();
    Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.resourcePath(), platform::Folders::resources());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"), Value("Tellora"));
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("CFBundleVersion").isString());
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").isString());
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("NoSuchKey").isNull());

    std::vector<std::string> schemes;
    Value types = bundle.objectForInfoDictionaryKey("CFBundleURLTypes");
    ASSERT_TRUE(types.isArray());
    // Collects the schemes from every URL type entry.
    for (const Value& type : types.asArray()) {
        for (const Value& scheme : type["CFBundleURLSchemes"].asArray())
            schemes.push_back(scheme.asString());
    }
    EXPECT_NE(std::find(schemes.begin(), schemes.end(), "tellora"), schemes.end());
    // With no localized entry for this key, the key itself is returned.
    EXPECT_EQ(bundle.localizedString("Share with..."), "Share with...");
}
