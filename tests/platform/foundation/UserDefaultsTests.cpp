/*
 * Exercises the persistent key-value store. Values of every property-list kind survive a reload,
 * and stored values shadow registered ones while typed getters convert leniently. Each change
 * reaches the file at once, values the file cannot hold and damaged files are logged and handled
 * without losing good data, and a failed write stays in memory until synchronize succeeds.
 * LogCapture redirects the log sink so tests can count the lines they expect.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::FileManager;
using platform::UserDefaults;
using platform::Value;

namespace {

// Builds a path in the temporary folder and deletes any file left there, so each store starts
// empty; a failed delete is ignored.
std::string freshPath(const std::string& name)
{
    std::string path = platform::Folders::temporary() + "/" + name + ".plist";
    if (FileManager::fileExists(path))
        (void)FileManager::removeItem(path);
    return path;
}

// Collects every log line while alive and clears the sink on destruction; the lambda captures
// this, so the object must outlive any logging it is meant to catch.
class LogCapture {
public:
    LogCapture()
    {
        platform::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { platform::setLogSink({}); }
    std::vector<std::string> lines;
};

}

TEST(UserDefaults, StandardDefaultsSurviveARestart)
{
    Dictionary voice { { "name", Value("Heather") }, { "speed", Value(1.25) } };
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.set("TTSLang", Value("en-US"));
        defaults.set("TTSSpeed", Value(150));
        defaults.set("isFirstRun", Value(false));
        defaults.set("ratio", Value(0.75));
        defaults.set("SHR_FAVS_1", Value(Array { Value("SHRTwitter"), Value("SHRMail") }));
        defaults.set("voice", Value(voice));
        defaults.set("blob", Value(Data { 0, 255, 7 }));
        defaults.set("lastSaved", Value(Date { 1300000000 }));
        defaults.set("gone", Value("soon"));
        defaults.remove("gone");
        defaults.registerDefaults({ { "UserAgent", Value("Tellora Test Agent") } });
        EXPECT_EQ(defaults.string("UserAgent"), "Tellora Test Agent");
    }
    UserDefaults::resetStandard();

    // standard() now builds a new instance, which must read back what the first one wrote.
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.path(), platform::Folders::configuration() + "/defaults.plist");
    EXPECT_EQ(defaults.string("TTSLang"), "en-US");
    EXPECT_EQ(defaults.integer("TTSSpeed"), 150);
    EXPECT_FALSE(defaults.boolean("isFirstRun"));
    EXPECT_EQ(defaults.real("ratio"), 0.75);
    EXPECT_EQ(defaults.array("SHR_FAVS_1"), (Array { Value("SHRTwitter"), Value("SHRMail") }));
    EXPECT_EQ(defaults.dictionary("voice"), voice);
    EXPECT_EQ(defaults.data("blob"), (Data { 0, 255, 7 }));
    EXPECT_EQ(defaults.object("lastSaved"), Value(Date { 1300000000 }));
    EXPECT_TRUE(defaults.object("gone").isNull());
    EXPECT_TRUE(defaults.object("UserAgent").isNull()) << "the registration domain is not persisted";
}

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesAndTypedReadsConvert)
{
    UserDefaults defaults(freshPath("typed"));
    defaults.registerDefaults({ { "speed", Value(100) }, { "flag", Value("YES") } });
    EXPECT_EQ(defaults.integer("speed"), 100);
    EXPECT_TRUE(defaults.boolean("flag"));
    // A string that reads as a number satisfies the integer getter.
    defaults.set("speed", Value("175"));
    EXPECT_EQ(defaults.integer("speed"), 175);
    EXPECT_EQ(defaults.string("speed"), "175");
    defaults.remove("speed");
    EXPECT_EQ(defaults.integer("speed"), 100) << "removing uncovers the registered value";

    defaults.set("list", Value(Array { Value(1) }));
    // Typed getters give an empty result when the stored kind cannot convert, here an array read
    // as text or as a dictionary.
    EXPECT_FALSE(defaults.string("list"));
    EXPECT_FALSE(defaults.dictionary("list"));
    EXPECT_FALSE(defaults.string("missing"));
    EXPECT_EQ(defaults.integer("missing"), 0);
    defaults.set("list", Value());
    EXPECT_TRUE(defaults.object("list").isNull()) << "setting null removes";

    // The representation merges both domains; "speed" was removed from the stored one, so its
    // registered 100 shows.
    Dictionary all = defaults.dictionaryRepresentation();
    EXPECT_EQ(all.at("speed"), Value(100));
    EXPECT_EQ(all.at("flag"), Value("YES"));
}

TEST(UserDefaults, EveryChangeReachesTheFileAtOnce)
{
    std::string path = freshPath("immediate");
    UserDefaults writer(path);
    writer.set("a", Value(1));
    writer.set("b", Value("two"));
    // No change is pending, so synchronize has nothing to write and succeeds.
    EXPECT_TRUE(writer.synchronize());
    UserDefaults reader(path);
    EXPECT_EQ(reader.integer("a"), 1);
    EXPECT_EQ(reader.string("b"), "two");
}

TEST(UserDefaults, ValuesTheFileCannotHoldAreRefusedWithoutHarm)
{
    std::string path = freshPath("refused");
    LogCapture logs;
    UserDefaults defaults(path);
    defaults.set("good", Value(1));
    // Three refusals follow (an array holding null, text the file cannot hold, a key with a
    // control character), each logging one line and storing nothing.
    defaults.set("bad", Value(Array { Value() }));
    defaults.set("bad text", Value(std::string("\xff\xfe")));
    defaults.set(std::string("bad\x01key"), Value(1));
    EXPECT_TRUE(defaults.object("bad").isNull());
    EXPECT_TRUE(defaults.object("bad text").isNull());
    EXPECT_EQ(logs.lines.size(), 3u);
    defaults.set("later", Value(2));
    // The refusals left the file consistent, so the good values set before and after them both
    // reload.
    UserDefaults reread(path);
    EXPECT_EQ(reread.integer("good"), 1);
    EXPECT_EQ(reread.integer("later"), 2);
}

TEST(UserDefaults, DamagedFileStartsEmptyAndIsKeptUntilTheNextChange)
{
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        { "truncated", "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1</int" },
        { "not a dictionary", "<plist><array><string>x</string></array></plist>" },
        { "binary", "bplist00garbage" },
    };
    for (const Case& c : cases) {
        std::string path = freshPath("damaged");
        ASSERT_TRUE(FileManager::writeText(path, c.content));
        LogCapture logs;
        {
            UserDefaults defaults(path);
            // Loading logs the damage once and starts with no members.
            EXPECT_EQ(logs.lines.size(), 1u) << c.name;
            EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << c.name;
            // Without a change there is nothing to write, so the damaged file stays as it was.
            EXPECT_TRUE(defaults.synchronize());
        }
        EXPECT_EQ(FileManager::readText(path).valueOr(""), c.content) << c.name << ": untouched until a change";

        UserDefaults defaults(path);
        // The first change moves the damaged file aside to path + ".damaged" before writing a
        // fresh one; that copy is deleted after each case so the next case's check starts clean.
        defaults.set("fresh", Value(true));
        EXPECT_EQ(FileManager::readText(path + ".damaged").valueOr(""), c.content) << c.name;
        UserDefaults reread(path);
        EXPECT_TRUE(reread.boolean("fresh")) << c.name;
        (void)FileManager::removeItem(path + ".damaged");
    }
}

TEST(UserDefaults, FailedWriteIsRetriedBySynchronize)
{
    std::string folder = platform::Folders::temporary() + "/defaults-folder";
    ASSERT_TRUE(FileManager::createDirectory(folder, platform::Intermediates::Create));
    std::string path = folder + "/defaults.plist";
    UserDefaults defaults(path);
    // Capturing starts after construction, so the failed write below logs into the capture.
    LogCapture logs;
    // Removing the folder makes the next write fail.
    ASSERT_TRUE(FileManager::removeItem(folder));
    defaults.set("kept", Value("in memory"));
    EXPECT_EQ(defaults.string("kept"), "in memory");
    // The value stays in memory and the pending write is reported as failed.
    EXPECT_FALSE(defaults.synchronize());
    ASSERT_TRUE(FileManager::createDirectory(folder));
    // Once the folder exists again, synchronize retries the pending write.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).string("kept"), "in memory");
}
