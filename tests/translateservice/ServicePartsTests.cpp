// The translation service's parts on their own: the pairs made of the installed modes,
// several texts through one run and apart again, and the pipeline's time limit.

#include "translateservice/ApertiumPipeline.h"
#include "translateservice/BatchMarkup.h"
#include "translateservice/PairCatalog.h"

#include "platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>

using namespace translateservice;

TEST(PairCatalog, ModesBecomePairsAndMissingOnesChainThroughEnglishOrSpanish)
{
    // Pairs come from mode names. A pair with no mode of its own is built from two modes chained
    // through a pivot language.
    auto catalog = PairCatalog::fromModes(
        { "eng-spa", "spa-eng", "eng-cat", "cat-eng", "eng-cat_valencia", "fr-es", "es-fr", "eco-es-fr", "en-gl", "gl-en", "spa-eng_US" });
    struct Case {
        const char* source;
        const char* target;
        std::vector<std::string> modes;
        const char* via;
    };
    // A case with no modes expects no pair. An empty via means a direct mode. ca>es has no direct
    // mode, so it chains cat-eng then eng-spa through en. gl>fr would need gl-en then an en-fr
    // that is itself a chain, so it has none.
    const Case cases[] = {
        { "en", "es", { "eng-spa" }, "" },
        { "gl", "en", { "gl-en" }, "" },
        { "en", "fr", { "eng-spa", "es-fr" }, "es" },
        { "fr", "en", { "fr-es", "spa-eng" }, "es" },
        { "ca", "es", { "cat-eng", "eng-spa" }, "en" },
        { "gl", "fr", {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + ">" + c.target);
        const LanguagePair* pair = catalog.find(c.source, c.target);
        if (c.modes.empty()) {
            EXPECT_EQ(pair, nullptr) << "two chained pairs at most";
            continue;
        }
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->modes, c.modes);
        EXPECT_EQ(pair->via, c.via);
    }
    EXPECT_EQ(catalog.languages(), (std::vector<std::string> { "ca", "en", "es", "fr", "gl" }))
        << "variants and three-language modes are left out";
    // The region is dropped and the three-letter code is mapped to its two-letter form.
    EXPECT_EQ(normalizedLanguage("zh-CN"), "zh");
    EXPECT_EQ(normalizedLanguage("SPA"), "es");
}

TEST(BatchMarkup, TextsGoThroughAsOneDocumentAndComeApartAsText)
{
    // The first text carries markup characters, an ampersand and quotes. The third is itself an
    // <hr> tag, and it must come back as text rather than split the batch.
    const std::vector<std::string> texts { "Fair <b>winds</b> & \"seas\"", "x", "<hr id=\"tellora-cut\">" };
    std::string document = joinedForTranslation(texts, true);
    EXPECT_EQ(document.find("<b>"), std::string::npos) << "text is never markup";
    EXPECT_EQ(splitTranslation(document, texts.size(), true), texts);
    // Asking for two texts from a three-text document must fail outright.
    EXPECT_FALSE(splitTranslation(document, 2, true)) << "a lost bound is an error, not a shifted text";
    // Decimal 233 becomes é (UTF-8 C3 A9) and hex 41 becomes A. An unknown entity is left as it
    // stands.
    EXPECT_EQ(unescapeHTMLText("&#233;&#x41;&bogus;"),
        "\xC3\xA9"
        "A&bogus;");
    // The explicit length 5 keeps the embedded NUL. The literals are split because "\xFFb" would
    // parse as one hex escape. Both the invalid byte 0xFF and the NUL become U+FFFD (EF BF BD).
    EXPECT_EQ(sanitizedText(std::string("a\xFF"
                                        "b\0c",
                  5)),
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD"
        "c");
}

TEST(ApertiumPipeline, ARunPastItsTimeIsEndedAndAMissingProgramSaysSo)
{
    const std::string program = platform::Folders::temporary() + "/slow-apertium";
    {
        std::ofstream script(program);
        // exec makes sleep replace the shell, so ending the process ends the wait itself. The
        // run's limit is 0.3 s against a 30 s sleep.
        script << "#!/bin/sh\nexec sleep 30\n";
    }
    ::chmod(program.c_str(), 0700);
    auto slow = ApertiumPipeline(program, {}).run({ "eng-spa" }, ApertiumFormat::Text, "hello", 0.3);
    ASSERT_FALSE(slow.ok());
    EXPECT_NE(slow.error().localizedDescription().find("longer than"), std::string::npos);

    auto missing = ApertiumPipeline("/nonexistent/apertium", {}).run({ "eng-spa" }, ApertiumFormat::Text, "hello", 5);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().localizedDescription().find("cannot be run"), std::string::npos);
}

// Apertium's tools stood in for by small scripts: the formats pass text through, and the
// mode records each start, hangs on its first and echoes on the others.
TEST(ApertiumPipeline, AWarmModeIsReusedAndStartedAgainAfterAHangOrACrash)
{
    const std::string folder = platform::Folders::temporary() + "/warm-apertium";
    // A starts file left from an earlier run would make the first start look like a later one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/modes");
    const auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0700);
    };
    // The apertium script itself fails, so any successful run cannot have come from it.
    write(folder + "/apertium", "#!/bin/sh\nexit 1\n");
    write(folder + "/apertium-wblank-mode", "#!/bin/sh\ncat \"$2\"\n");
    for (const char* tool : { "apertium-destxt", "apertium-retxt", "apertium-deshtml", "apertium-rehtml" })
        write(folder + "/" + tool, "#!/bin/sh\nexec cat\n");
    const std::string starts = folder + "/starts";
    // Each start appends its shell's pid and counts the lines. Because of exec, that pid is also
    // the pid of the sleep or cat that follows. The first start hangs and the later ones echo.
    write(folder + "/modes/xx-yy.mode",
        "echo $$ >> '" + starts + "'\nif [ $(wc -l < '" + starts + "') -eq 1 ]; then exec sleep 30; fi\nexec cat\n");
    const auto startedPipelines = [&starts] {
        std::vector<int> pids;
        std::ifstream file(starts);
        for (int pid = 0; file >> pid;)
            pids.push_back(pid);
        return pids;
    };

    ApertiumPipeline pipeline(folder + "/apertium", folder + "/modes");
    // Long enough for the first start to record itself on a loaded machine; were it killed
    // before that, the next start would be taken for the first and hang.
    auto hung = pipeline.run({ "xx-yy" }, ApertiumFormat::Text, "hello", 3);
    ASSERT_FALSE(hung.ok());
    EXPECT_NE(hung.error().localizedDescription().find("longer than"), std::string::npos);

    EXPECT_EQ(pipeline.run({ "xx-yy" }, ApertiumFormat::Text, "hello", 10).valueOr(""), "hello");
    EXPECT_EQ(pipeline.run({ "xx-yy", "xx-yy" }, ApertiumFormat::HTML, "<p>again</p>", 10).valueOr(""), "<p>again</p>");
    // Both runs after the hang, the second with two modes and HTML, are served by the one pipeline
    // started after the hang.
    ASSERT_EQ(startedPipelines().size(), 2u) << "the pipeline started after the hang serves every text since";

    ::kill(startedPipelines().back(), SIGKILL);
    EXPECT_EQ(pipeline.run({ "xx-yy" }, ApertiumFormat::Text, "after a crash", 10).valueOr(""), "after a crash");
    EXPECT_EQ(startedPipelines().size(), 3u);
}
