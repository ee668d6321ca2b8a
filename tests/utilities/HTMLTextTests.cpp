/*
 * Checks that escapeHTMLText replaces <, >, & and both quote marks with entities and leaves all
 * other characters, non-ASCII included, unchanged.
 */
#include "utilities/HTMLText.h"

#include <gtest/gtest.h>

TEST(HTMLText, MarkupAndBothQuotesBecomeEntitiesEverythingElseStays)
{
    EXPECT_EQ(escapeHTMLText("<a href='x' title=\"y\">Tom & Jerry</a>"),
        "&lt;a href=&#39;x&#39; title=&quot;y&quot;&gt;Tom &amp; Jerry&lt;/a&gt;");
    EXPECT_EQ(escapeHTMLText("caf\u00e9 \u2014 ok"), "caf\u00e9 \u2014 ok");
}
