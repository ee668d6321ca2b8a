/*
 * Tests that PDFContext writes a two-page document carrying the given title, creator, page box and
 * embedded fonts, with nothing at the final path until close(). They also test that a context
 * dropped without close() leaves no file, and that a missing folder or a zero-width page is
 * refused at create(). readAll and count read the written file back and count pattern matches in
 * it.
 */
#include "platform/foundation/Folders.h"
#include "platform/graphics/PDFContext.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace platform;

namespace {

// Reads in binary so the PDF's bytes come back unchanged for the text searches below.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::size_t count(const std::string& text, const std::regex& pattern)
{
    // The number of non-overlapping matches is the distance from the first match iterator to the
    // end iterator.
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

}

TEST(PDFContext, WritesPagesWithInfo)
{
    std::string path = Folders::temporary() + "/two-pages.pdf";
    // The page is 595 x 842 points, which the MediaBox check later expects; the first two info
    // fields reappear as /Title and /Creator.
    auto pdf = PDFContext::create(path, Rect(0, 0, 595, 842), { "My Notes", "Tellora App", "", "" });
    ASSERT_TRUE(pdf.ok()) << pdf.error().localizedDescription();
    auto& context = **pdf;
    context.beginPage();
    // Translating by the page height and then scaling y by -1 makes y grow downward from the page
    // top.
    context.translate(0, 842);
    context.scale(1, -1);
    context.setFillColor(Color::rgb(0.2, 0.2, 0.6));
    context.drawText("My Notes", Rect(80, 50, 435, 682), Font("AmericanTypewriter", 16));
    context.fillRect(Rect(80, 100, 100, 20));
    context.beginPage(); // ends the first
    context.drawText("Second page", Rect(80, 80, 435, 682), Font("Verdana", 16));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing at the final path before close";
    ASSERT_TRUE(context.close().ok());
    EXPECT_EQ(context.pageCount(), 2);

    std::string pdfText = readAll(path);
    ASSERT_EQ(pdfText.rfind("%PDF-", 0), 0u);
    // The [^s] rules out /Pages, the page tree node, so only the two page objects are counted.
    EXPECT_EQ(count(pdfText, std::regex("/Type\\s*/Page[^s]")), 2u);
    EXPECT_NE(pdfText.find("/Title (My Notes)"), std::string::npos);
    EXPECT_NE(pdfText.find("/Creator (Tellora App)"), std::string::npos);
    EXPECT_NE(pdfText.find("/MediaBox [ 0 0 595 842 ]"), std::string::npos);
    EXPECT_GE(count(pdfText, std::regex("/FontFile")), 1u) << "text is embedded with its font";
    // No temporary file is left beside it.
    std::size_t siblings = 0;
    // Any entry whose name merely starts with the PDF's name counts, so a leftover file beside it
    // would raise the count above one.
    for (const auto& entry : std::filesystem::directory_iterator(Folders::temporary()))
        siblings += entry.path().filename().string().rfind("two-pages.pdf", 0) == 0;
    EXPECT_EQ(siblings, 1u);
}

TEST(PDFContext, LeavesNothingWhenDroppedOrImpossible)
{
    std::string path = Folders::temporary() + "/dropped.pdf";
    {
        auto pdf = PDFContext::create(path, Rect(0, 0, 100, 100), {});
        ASSERT_TRUE(pdf.ok());
        (*pdf)->beginPage();
        (*pdf)->fillRect(Rect(0, 0, 10, 10));
    }
    // The context left scope without close(), so the target path must not exist.
    EXPECT_TRUE(std::filesystem::is_empty(Folders::temporary()) || !std::filesystem::exists(path));
    for (const auto& entry : std::filesystem::directory_iterator(Folders::temporary()))
        EXPECT_EQ(entry.path().filename().string().rfind("dropped.pdf", 0), std::string::npos) << entry.path();
    // The parent folders do not exist, and a rect with zero width is refused as well.
    EXPECT_FALSE(PDFContext::create(Folders::temporary() + "/missing/folder/x.pdf", Rect(0, 0, 100, 100), {}).ok());
    EXPECT_FALSE(PDFContext::create(path, Rect(0, 0, 0, 100), {}).ok());
}
