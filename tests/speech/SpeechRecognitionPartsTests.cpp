/*
 * Tests two parts of the speech service on their own: finding recognition models laid out on disk
 * and choosing one by session language, and decoding uploaded Speex bytes into samples. The model
 * folders are built from one-byte placeholder files, so the checks depend on which files exist,
 * not on what they hold.
 */
#include "speechservice/RecognitionModels.h"
#include "speechservice/Recognizer.h"
#include "speechservice/SpeexUpload.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace speechservice;

namespace {

// Creates the parent folders first, so any path can be touched in one call.
void touch(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

}

TEST(SpeechRecognitionModels, EachCompleteLanguageFolderIsFoundAtTheNextStart)
{
    const std::filesystem::path root = platform::Folders::temporary() + "/models";
    // As the Debian package lays out its model.
    touch(root / "en-us/en-us/mdef");
    touch(root / "en-us/en-us.lm.bin");
    touch(root / "en-us/en-us-phone.lm.bin");
    touch(root / "en-us/cmudict-en-us.dict");
    touch(root / "fr-FR/fr-fr-ptm/mdef");
    touch(root / "fr-FR/fr-phone.lm.bin");
    touch(root / "fr-FR/fr.dict");
    EXPECT_EQ(findRecognitionModels(root).size(), 1u) << "French has only a phone model: no words to recognise";

    // Another language installed later is found by the next look, loaded by nothing.
    touch(root / "fr-FR/fr.lm.bin");
    touch(root / "de/de/mdef");
    touch(root / "de/de.lm.bin");
    // French now has its word model and counts, while German has an acoustic and a language model
    // but still does not count.
    auto models = findRecognitionModels(root);
    ASSERT_EQ(models.size(), 2u) << "German lacks its dictionary";
    EXPECT_EQ(models[0].language, "en-us");
    EXPECT_EQ(models[0].acousticModel, (root / "en-us/en-us").string());
    EXPECT_EQ(models[0].languageModel, (root / "en-us/en-us.lm.bin").string());
    EXPECT_EQ(models[0].dictionary, (root / "en-us/cmudict-en-us.dict").string());
    // The folder fr-FR gives the language fr-fr, yet its paths keep the folder's own case.
    EXPECT_EQ(models[1].language, "fr-fr");
    EXPECT_EQ(models[1].languageModel, (root / "fr-FR/fr.lm.bin").string());
    EXPECT_TRUE(findRecognitionModels((root / "nothing").string()).empty());

    // A session's language picks among them.
    Recognizer recognizer(models);
    // Matching ignores case, the separator and the region: en_GB and en-US reach en-us, fr-CA
    // reaches fr-fr, and a relative path such as ../en-us finds nothing.
    const struct {
        const char* sessionLanguage;
        const char* model;
    } cases[] = {
        { "es-es-midp", "en-us" }, // the application's profile, whatever is spoken
        { "", "en-us" },
        { "en-US", "en-us" },
        { "en_GB", "en-us" },
        { "fr", "fr-fr" },
        { "fr-CA", "fr-fr" },
        { "es-es", "" },
        { "de", "" },
        { "../en-us", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognizer.languageFor(c.sessionLanguage), c.model) << c.sessionLanguage;

    // Silence, a click and a language without a model are answered without loading a model.
    const std::vector<std::int16_t> silence(32000, 3);
    std::vector<std::int16_t> click(800, 0);
    click[400] = 20000;
    EXPECT_EQ(recognizer.recognize("es-es-midp", silence).outcome, Recognizer::Outcome::NotRecognised);
    EXPECT_EQ(recognizer.recognize("es-es-midp", click).outcome, Recognizer::Outcome::NotRecognised);
    EXPECT_EQ(recognizer.recognize("de", std::vector<std::int16_t>(32000, 8000)).outcome, Recognizer::Outcome::NotRecognised);
    EXPECT_EQ(recognizer.loads(), 0u);
}

TEST(SpeechRecognitionUpload, OnlyWholeSpeexFramesBecomeSoundAtTheRecognisersRate)
{
    // One frame of silence as the recorder's encoder writes it.
    const std::string frame = [] {
        // A frame is a length byte followed by that many bytes, the layout the Recorder test also
        // decodes.
        std::string bytes(1, char(38));
        bytes.append(38, '\0');
        return bytes;
    }();
    const struct {
        const char* name;
        std::string bytes;
        std::size_t samples; // 0: refused
    } cases[] = {
        { "two frames", frame + frame, 640 },
        { "empty", "", 0 },
        { "cut inside a frame", frame + frame.substr(0, 20), 0 },
        { "a frame of no bytes", std::string(1, '\0') + frame, 0 },
        { "text", "hello, this is not a recording", 0 },
        { "over a minute",
            [&] {
                std::string many;
                // i runs up to kMaxUploadFrames inclusive, so the upload holds one frame more than
                // the cap.
                for (std::size_t i = 0; i <= kMaxUploadFrames; ++i)
                    many += frame;
                return many;
            }(),
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto samples = decodeSpeexUpload(c.bytes);
        if (c.samples == 0) {
            EXPECT_FALSE(samples.ok());
            continue;
        }
        ASSERT_TRUE(samples.ok()) << samples.error().localizedDescription();
        // 160 samples a frame at 8 kHz, twice as many at 16 kHz (less the resampler's delay).
        EXPECT_NEAR(double(samples.value().size()), double(c.samples), 100);
    }
}
