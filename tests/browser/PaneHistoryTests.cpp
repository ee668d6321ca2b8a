// A pane's history on its own: where steps back and forward land and what a new page
// after going back does to the entries ahead.

#include "browser/PaneHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Entries = std::vector<std::string>;

TEST(PaneHistory, StepsStayInsideTheListAndANewPageReplacesTheOnesAhead)
{
    PaneHistory history;
    history.forward();
    history.back();
    EXPECT_EQ(history.index(), 0);
    EXPECT_EQ(history.current(), nullptr);

    EXPECT_TRUE(history.push("a"));
    EXPECT_FALSE(history.push("a")) << "the page the pane stands on is not added twice";
    EXPECT_TRUE(history.push("b"));
    EXPECT_TRUE(history.push("c"));
    history.forward();
    EXPECT_EQ(*history.current(), "c") << "forward at the end stays there";
    history.back();
    history.back();
    history.back();
    EXPECT_EQ(*history.current(), "a") << "back at the start stays there";
    EXPECT_FALSE(history.canGoBack());
    EXPECT_TRUE(history.canGoForward());

    history.forward();
    EXPECT_TRUE(history.push("d"));
    EXPECT_EQ(history.entries(), (Entries { "a", "b", "d" }));
    EXPECT_EQ(history.index(), 2);
    EXPECT_FALSE(history.canGoForward());

    history.clear();
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.index(), 0);
}
