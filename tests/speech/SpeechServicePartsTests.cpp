/*
 * Tests the speech service's smaller parts without its HTTP server. It covers voice choice from
 * the voice table and from the language commands, how a message's header and speed are read, how
 * arbitrary bytes become text for the synthesiser, how the SoundStore names, sweeps and clears its
 * files, the MP3 priming frame that a synthesised sound starts with, and how ServiceConfig lines
 * round-trip and which of them are refused.
 */
#include "speech/VoiceTable.h"
#include "speechservice/ServiceConfig.h"
#include "speechservice/SoundStore.h"
#include "speechservice/Synthesizer.h"
#include "speechservice/VoiceMap.h"

#include "platform/audio/AudioFileStream.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <optional>

using namespace speechservice;

TEST(SpeechServiceVoices, EveryOfferedVoiceSpeaksInItsLanguageAndGender)
{
    // For every row, the voice name must be "<synthesiser language>+<variant>", with a variant
    // that starts with 'm' or 'f' to match the row's gender.
    for (const auto& row : VoiceTable::voices()) {
        SCOPED_TRACE(std::string(row.text));
        VoiceChoice choice = chooseVoice(row.language, row.voice, "40");
        const std::string language(synthesiserLanguage(row.language));
        ASSERT_TRUE(choice.voiceName.starts_with(language + "+")) << choice.voiceName;
        // The character right after the '+' is the gender letter.
        const char gender = choice.voiceName[language.size() + 1];
        EXPECT_EQ(gender, row.gender == "Male" ? 'm' : 'f') << choice.voiceName;
    }
    // Two voices of one language and gender sound apart.
    EXPECT_NE(chooseVoice("EnglishUs", "Dave", "40").voiceName, chooseVoice("EnglishUs", "Steven", "40").voiceName);
    EXPECT_NE(chooseVoice("EnglishUs", "Susan", "40").voiceName, chooseVoice("EnglishUs", "Allison", "40").voiceName);

    // The halo's language commands name a voice of their language too.
    for (const char* key :
        { "readCNKey", "readESKey", "readITKey", "readNLKey", "readGRKey", "readBRKey", "readRUKey", "readSEKey", "readFIKey", "readDKKey",
            "readNOKey", "readCATKey", "readVALKey", "readGALKey", "readTRKey", "readROKey", "readARABKey", "readPLKey", "readESPEKey" }) {
        auto match = VoiceTable::readLanguageCommand(key);
        ASSERT_TRUE(match && match->command) << key;
        VoiceChoice choice = chooseVoice(match->command->language, match->command->voice, "40");
        EXPECT_NE(choice.voiceName.find('+'), std::string::npos) << key << " " << choice.voiceName;
        EXPECT_NE(synthesiserLanguage(match->command->language), "en-us") << key;
    }
    // An unknown language falls back to the bare "en-us" with no '+' variant.
    EXPECT_EQ(chooseVoice("Klingon", "Worf", "40").voiceName, "en-us") << "unknown: American English, no variant";
}

TEST(SpeechServiceVoices, HeaderAndSpeedAreReadFromTheMessage)
{
    struct Case {
        std::string message;
        std::string language, voice, speed, text;
    };
    // Header fields are read only at the message's start, in any number, with spaces between them;
    // what follows is text. A second \voice after the header stays in the text, a header placed
    // after text is ignored, and empty input gives all-empty fields.
    const Case cases[] = {
        { "\\language=German  \\voice=Katrin \\speed=55 Guten Tag ", "German", "Katrin", "55", "Guten Tag " },
        { "\\language=EnglishUs  \\voice=Susan \\speed=40 \\voice=in text", "EnglishUs", "Susan", "40", "\\voice=in text" },
        { "No header \\language=French", "", "", "", "No header \\language=French" },
        { "\\speed=5 slow", "", "", "5", "slow" },
        { "", "", "", "", "" },
    };
    for (const auto& c : cases) {
        VoiceHeader header = parseVoiceHeader(c.message);
        EXPECT_EQ(header.language, c.language) << c.message;
        EXPECT_EQ(header.voice, c.voice) << c.message;
        EXPECT_EQ(header.speed, c.speed) << c.message;
        EXPECT_EQ(header.text, c.text) << c.message;
    }
    // Speed 40 gives 175 words a minute. A non-number, a negative, an empty speed or 4000 all fall
    // back to that same 175.
    const std::pair<const char*, int> speeds[] = { { "5", 109 }, { "25", 146 }, { "40", 175 }, { "55", 203 }, { "85", 259 }, { "", 175 },
        { "fast", 175 }, { "-5", 175 }, { "4000", 175 } };
    for (const auto& [speed, rate] : speeds)
        EXPECT_EQ(chooseVoice("EnglishUs", "Susan", speed).wordsPerMinute, rate) << speed;
}

TEST(SpeechServiceText, AnyBytesBecomePlainTextForTheSynthesiser)
{
    // Each NUL, stray byte or control character other than tab and newline becomes one space, so
    // "\xFF\xFE" gives two spaces. Valid UTF-8 and markup-like text pass unchanged. The bell case
    // is split into two literals because "\x07bell" would read "be" as more hex digits.
    const std::pair<std::string, std::string> cases[] = {
        { "Hello, world", "Hello, world" },
        { std::string("nul\0byte", 8), "nul byte" },
        { "bad \xFF\xFE bytes", "bad    bytes" },
        { "tab\tand\nline\x07"
          "bell",
            "tab\tand\nline bell" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80" },
        { "<speak>[[h@l'oU]]</speak> $(rm -rf /)", "<speak>[[h@l'oU]]</speak> $(rm -rf /)" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Synthesizer::plainText(in), out);
}

TEST(SpeechServiceSounds, SoundsAreNamedByTheServiceAndRemovedAfterTheirLifetime)
{
    const std::string folder = platform::Folders::temporary() + "/sounds-test";
    (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
    // A sound an earlier run left is cleared at start; other files stay.
    (void)platform::FileManager::writeData(folder + "/0123456789abcdef0123456789abcdef.mp3", std::string_view("old"));
    (void)platform::FileManager::writeData(folder + "/notes.txt", std::string_view("keep"));
    // The clock lambda holds a copy of this shared pointer, so changing *offset moves the store's
    // clock forward without rebuilding the store.
    auto offset = std::make_shared<std::chrono::minutes>(0);
    {
        // Starting the store removes leftover files whose names have the identifier form with
        // .mp3; other files in the folder stay.
        SoundStore store(folder, [offset] { return Sound::Clock::now() + *offset; });
        EXPECT_FALSE(platform::FileManager::fileExists(folder + "/0123456789abcdef0123456789abcdef.mp3"));
        EXPECT_TRUE(platform::FileManager::fileExists(folder + "/notes.txt"));

        auto heard = store.create();
        auto making = store.create();
        ASSERT_TRUE(heard && making);
        EXPECT_TRUE(SoundStore::isIdentifierForm(heard->identifier()));
        EXPECT_NE(heard->identifier(), making->identifier());
        EXPECT_EQ(heard->path(), folder + "/" + heard->identifier() + ".mp3");
        ASSERT_TRUE(heard->append("frames"));
        heard->finish(true);
        EXPECT_EQ(store.find(heard->identifier()), heard);
        // A name that is not of the identifier form is not found, so a path like "../notes.txt"
        // cannot reach files outside the store.
        EXPECT_EQ(store.find("../notes.txt"), nullptr);

        *offset = std::chrono::minutes(59);
        // At 59 minutes both sounds remain; at 61 the finished one is gone, so its lifetime ends
        // between the two. The unfinished one stays either way.
        store.sweep();
        EXPECT_EQ(store.count(), 2u);
        *offset = std::chrono::minutes(61);
        store.sweep();
        EXPECT_EQ(store.count(), 1u) << "the finished sound goes; the one being made stays";
        EXPECT_FALSE(platform::FileManager::fileExists(heard->path()));
        EXPECT_TRUE(platform::FileManager::fileExists(making->path()));

        // A listener that leaves before the end abandons the sound: its making stops.
        making->listenerStarted();
        // Ending a listen with false marks the sound abandoned, and from then on append returns
        // false.
        making->listenerEnded(false, Sound::Clock::now());
        EXPECT_TRUE(making->isAbandoned());
        EXPECT_FALSE(making->append("more"));
    }
    // Destroying the store removes every sound it made, including the unfinished one; only
    // notes.txt is left.
    EXPECT_EQ(platform::FileManager::contentsOfDirectory(folder).value(), std::vector<std::string> { "notes.txt" })
        << "the service removes its sounds when it ends";
}

// A sound opens on a frame that names the encoder's delay, which the file-stream parser
// reads as the priming to leave out; the frame itself is no packet, and every other frame is.
TEST(SpeechServiceSounds, ASoundNamesTheSilenceTheEncoderPutInFront)
{
    const std::string folder = platform::Folders::temporary() + "/sounds-priming";
    (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
    // A store with only a folder uses the default clock and bound.
    SoundStore store(folder);
    Synthesizer synthesizer;
    ASSERT_TRUE(synthesizer.start().ok());
    auto sound = store.create();
    ASSERT_TRUE(sound);
    ASSERT_TRUE(synthesizer.enqueue(sound, "Good morning.", chooseVoice("EnglishUs", "Susan", "40")));
    Sound::Progress progress;
    // Waits in steps of up to 100 ms, at most 600 times, each returning once the sound has grown
    // past the size last seen or the step ends.
    for (int wait = 0; wait < 600 && !progress.complete; ++wait)
        progress = sound->waitBeyond(progress.size, std::chrono::milliseconds(100));
    ASSERT_TRUE(progress.complete && !progress.failed);
    synthesizer.stop();
    auto bytes = platform::FileManager::readData(sound->path());
    ASSERT_TRUE(bytes.ok());

    using namespace platform::audio;
    std::unique_ptr<AudioFileStream> stream;
    std::optional<AudioFilePacketTableInfo> table;
    std::size_t packets = 0;
    // The property callback saves the packet table once the parser is ready to produce packets;
    // the packet callback counts the packets.
    ASSERT_EQ(AudioFileStream::open(
                  kAudioFileMP3Type,
                  [&](AudioFileStream& parser, FourCharCode property) {
                      AudioFilePacketTableInfo info;
                      if (property == kAudioFileStreamProperty_ReadyToProducePackets && parser.packetTableInfo(info) == noErr)
                          table = info;
                  },
                  [&](std::uint32_t, std::uint32_t count, const void*, const AudioStreamPacketDescription*) { packets += count; }, stream),
        noErr);
    ASSERT_EQ(stream->parseBytes(bytes->data(), bytes->size()), noErr);
    ASSERT_TRUE(table.has_value());
    // The encoder's delay at this rate (576 samples) and the decoder's (529).
    EXPECT_EQ(table->mPrimingFrames, 576 + 529);
    // -1 valid frames means the length was not known when the file was written.
    EXPECT_EQ(table->mNumberValidFrames, -1) << "the length is not known while the sound is made";
    EXPECT_GT(packets, 10u);
    const auto header = MpegFrameHeader::parse(bytes->data(), bytes->size());
    ASSERT_TRUE(header);
    // skippedBytes equals one frame length read from the first header, so only that opening frame
    // was left out of the packets.
    EXPECT_EQ(stream->skippedBytes(), header->frameLength()) << "only the delay's frame is no sound";
}

TEST(SpeechServiceConfig, TheApplicationsLinesAreReadBackAndBadOnesRefused)
{
    // Fields in order: message page, client code, trailer token, sounds folder, secret;
    // serialized() and parse must return each of them unchanged.
    ServiceConfig config { "47c2d9a0e13b58.html", "QRV83", "83b91c07fa462", "/tmp/sounds", std::string(64, '7') };
    auto read = ServiceConfig::parse(config.serialized());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().messagePage, config.messagePage);
    EXPECT_EQ(read.value().clientCode, config.clientCode);
    EXPECT_EQ(read.value().trailerToken, config.trailerToken);
    EXPECT_EQ(read.value().soundsFolder, config.soundsFolder);
    EXPECT_EQ(read.value().secret, config.secret);
    const std::string secret(64, '7');
    // Each of these is refused: a page with ".." or a '/', an empty client code, a relative
    // folder, an empty secret, and a secret not of the secret form.
    for (const ServiceConfig& bad :
        { ServiceConfig { "../page.html", "Q", "T", "/tmp", secret }, ServiceConfig { "page.html", "", "T", "/tmp", secret },
            ServiceConfig { "page.html", "Q", "T", "relative", secret }, ServiceConfig { "a/b.html", "Q", "T", "/tmp", secret },
            ServiceConfig { "page.html", "Q", "T", "/tmp", "" }, ServiceConfig { "page.html", "Q", "T", "/tmp", "83b91c07fa462" } })
        EXPECT_FALSE(ServiceConfig::parse(bad.serialized()).ok()) << bad.messagePage;
}
