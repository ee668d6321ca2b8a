/*
 * Checks the text helpers behind read-aloud: splitting long text in two, rewriting words for
 * pronunciation by language, building the message with its voice header and length cap, and the
 * VoiceTable lookups of speeds, voices and read-language keys. The tests are table-driven. Lengths
 * are measured in UTF-16 units through text::utf16Length, so a character outside the basic plane
 * counts twice.
 */
#include "speech/ReadAloudText.h"
#include "speech/VoiceTable.h"

#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

using namespace ReadAloudText;
namespace text = platform::text;

TEST(ReadAloudText, SplitEndsTheFirstPartBeforeTheFirstSpaceAtOrAfterCharacter2000)
{
    const std::string a1999(1999, 'a');
    const std::string a2000(2000, 'a');
    struct Case {
        std::string name;
        std::string input;
        std::size_t firstLength;
        std::string secondPart;
    };
    // Each case fixes where the first part ends. For example, 1999 'a' followed by "bcd efg" has
    // no space at index 2000, so the first part runs on to the space at 2002 and the second part
    // is " efg".
    const std::vector<Case> cases {
        { "exactly 2000 is one part", a2000, 2000, "" },
        { "space at index 2000 starts the second part", a2000 + " tail", 2000, " tail" },
        { "no space at 2000 extends to the next space", a1999 + "bcd efg", 2002, " efg" },
        { "a space before 2000 does not count", "x " + std::string(2100, 'b'), 2102, "" },
        { "no space after 2000 keeps one part", std::string(2500, 'c'), 2500, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Split split = ReadAloudText::split(c.input);
        EXPECT_EQ(text::utf16Length(split.firstPart), c.firstLength);
        EXPECT_EQ(split.secondPart, c.secondPart);
        // Joining the parts must give back the input, so no character is dropped or doubled at the
        // cut, including the space that opens the second part.
        EXPECT_EQ(split.firstPart + split.secondPart, c.input);
    }
    // Characters are UTF-16 units: 1000 characters outside the basic plane are 2000 units.
    std::string wide;
    for (int i = 0; i < 1000; ++i)
        wide += "\xF0\x9F\x98\x80";
    Split split = ReadAloudText::split(wide + " rest");
    EXPECT_EQ(split.firstPart, wide);
    EXPECT_EQ(split.secondPart, " rest");
}

TEST(ReadAloudText, PronunciationTableFollowsTheReadingLanguage)
{
    struct Case {
        std::string language;
        std::string input;
        std::string expected;
    };
    // The expected strings are exact, including the doubled spaces a substitution leaves behind.
    // SpanishMx and German keep words such as iPhone as they are, while German still drops &nbsp;.
    const std::vector<Case> cases {
        { "EnglishUs", "My IPHONE and Mr. Smith read 50%&nbsp;of Wikipedia", "My i phone and Mister  Smith read 50 _% _  of Wiki pedia" },
        { "EnglishGb", "the scribel of lumorande", "the scry bell of lumorandeh" },
        { "SpanishEs", "Mi iPhone con Google y Facebook. Ver > más", "Mi aifon con gúguel y feis buk.  más" },
        { "SpanishMx", "Mi iPhone", "Mi iPhone" },
        { "German", "Das iPhone &nbsp;", "Das iPhone  " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareTTSRead(c.input, c.language), c.expected) << c.language;
}

TEST(ReadAloudText, MessageCarriesTheVoiceHeaderAndIsCutAt30000Characters)
{
    Message short_ = message("Hola", "EnglishUs", "German", "Katrin", "40");
    // The header takes the third argument as its language, not the second, then the voice and
    // speed, and a space follows the text.
    EXPECT_EQ(short_.text, "\\language=German  \\voice=Katrin \\speed=40 Hola ");
    EXPECT_FALSE(short_.wasCut);

    Message longOne = message(std::string(40000, 'z'), "EnglishUs", "EnglishUs", "Susan", "40");
    EXPECT_TRUE(longOne.wasCut);
    // 40000 characters exceed the limit, so the text is cut to exactly kMessageLimit units, with
    // the header counted in them.
    EXPECT_EQ(text::utf16Length(longOne.text), kMessageLimit) << "the header counts toward the limit";
    EXPECT_EQ(longOne.text.rfind("\\language=EnglishUs  \\voice=Susan \\speed=40 zzz", 0), 0u);

    // A cut never splits a surrogate pair.
    std::string header = voiceHeader("EnglishUs", "Susan", "40");
    // The filler leaves room for one unit before the limit, so the two-unit character straddles
    // it. The result must stay valid UTF-8 and within the limit.
    std::string filler(kMessageLimit - text::utf16Length(header) - 1, 'y');
    Message atPair = message(filler + "\xF0\x9F\x98\x80", "EnglishUs", "EnglishUs", "Susan", "40");
    EXPECT_TRUE(text::isValidUTF8(atPair.text));
    EXPECT_LE(text::utf16Length(atPair.text), kMessageLimit);
}

TEST(VoiceTable, SpeedsLanguagesAndVoicesReadAsTheListShowsThem)
{
    // Only the listed speed values map to their own labels. An empty or unlisted value such as 41
    // falls to "Very Fast".
    const std::vector<std::pair<std::string, std::string>> labels {
        { "5", "Very Slow" },
        { "25", "Slow" },
        { "40", "Normal" },
        { "55", "Fast" },
        { "85", "Very Fast" },
        { "", "Very Fast" },
        { "41", "Very Fast" },
    };
    for (const auto& [value, label] : labels)
        EXPECT_EQ(VoiceTable::speedLabel(value), label) << value;
    ASSERT_NE(VoiceTable::speedForHaloKey("voiceSlowKey"), nullptr);
    EXPECT_EQ(VoiceTable::speedForHaloKey("voiceSlowKey")->value, "25");

    ASSERT_EQ(VoiceTable::voices().size(), 14u);
    // Katrin is the last of the 14 voices.
    const auto& katrin = VoiceTable::voices()[13];
    EXPECT_EQ(katrin.text, "German-Katrin");
    EXPECT_EQ(katrin.language, "German");
    EXPECT_EQ(katrin.gender, "Female");
    EXPECT_EQ(katrin.translationCode, "de");

    auto persisted = VoiceTable::readLanguageCommand("readGALKey");
    ASSERT_TRUE(persisted);
    EXPECT_TRUE(persisted->persist);
    EXPECT_EQ(persisted->command->voice, "Carmela");
    // A leading k gives the same command without persisting it. A doubled k, or an unknown
    // language code, gives nothing.
    auto forThisRun = VoiceTable::readLanguageCommand("kreadGALKey");
    ASSERT_TRUE(forThisRun);
    EXPECT_FALSE(forThisRun->persist);
    EXPECT_EQ(forThisRun->command, persisted->command);
    EXPECT_FALSE(VoiceTable::readLanguageCommand("readXXKey"));
    EXPECT_FALSE(VoiceTable::readLanguageCommand("kkreadUSKey"));
    EXPECT_FALSE(VoiceTable::readLanguageCommand("readESPEKey")->command->sites) << "Esperanto keeps the current sites";
}
