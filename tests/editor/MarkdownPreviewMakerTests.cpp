#include "editor/MarkdownPreviewMaker.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Maker {
    Maker() : maker([this](std::string page) { pages.push_back(std::move(page)); }, [this] { ++tooCostly; }) { }
    bool settle()
    {
        return testsupport::runUntil([this] { return !maker.isUnderway(); });
    }

    std::vector<std::string> pages;
    int tooCostly { 0 };
    MarkdownPreviewMaker maker;
};

}

// The page is made on a worker: asking returns at once, and of texts asked for in a row
// only the newest one's page is handed on.
TEST(MarkdownPreviewMaker, TheNewestTextsPageIsTheOneHandedOn)
{
    testsupport::VirtualTime time;
    Maker m;
    m.maker.make("# First");
    EXPECT_TRUE(m.maker.isUnderway());
    EXPECT_TRUE(m.pages.empty()) << "nothing is made while the run loop waits";
    m.maker.make("# Second");
    m.maker.make("# Third");
    ASSERT_TRUE(m.settle());
    ASSERT_EQ(m.pages.size(), 1u);
    EXPECT_NE(m.pages.front().find("<h1>Third</h1>"), std::string::npos) << m.pages.front();
    EXPECT_EQ(m.tooCostly, 0);

    m.maker.make("*again*");
    ASSERT_TRUE(m.settle());
    ASSERT_EQ(m.pages.size(), 2u);
    EXPECT_NE(m.pages.back().find("<em>again</em>"), std::string::npos);
}

// A text the library takes seconds over (its cost grows faster than a run of brackets)
// is given up at the time bound with one notice, and its page never shows; the next text
// is made as usual.
TEST(MarkdownPreviewMaker, APageNotMadeInTimeIsGivenUpWithANotice)
{
    testsupport::VirtualTime time;
    Maker m;
    m.maker.make(std::string(30000, '['));
    time.advance(MarkdownPreviewMaker::kTimeBound + 0.1);
    EXPECT_EQ(m.tooCostly, 1);
    ASSERT_TRUE(m.settle());
    EXPECT_TRUE(m.pages.empty());
    EXPECT_EQ(m.tooCostly, 1);

    m.maker.make("# Small");
    ASSERT_TRUE(m.settle());
    ASSERT_EQ(m.pages.size(), 1u);
    EXPECT_NE(m.pages.front().find("<h1>Small</h1>"), std::string::npos);
}
