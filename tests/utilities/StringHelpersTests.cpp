/*
 * Table-driven tests for the HTML and XML string helpers: flattening, line-break escaping, entity
 * escaping and unescaping, plain-text conversion, tag stripping and XML entities. Each table pairs
 * an input with the exact expected output, and checkTable runs one helper over a table, naming the
 * input when a row fails.
 */
#include "utilities/FlattenHTML.h"
#include "utilities/NSStringHTML.h"
#include "utilities/NSStringLMNSStringHTMLAdditions.h"
#include "utilities/NSStringXMLEntities.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

// The array reference carries its length N, so a table of any size can be passed without a count.
template<typename Function, std::size_t N>
void checkTable(Function transform, const TextCase (&cases)[N])
{
    for (const auto& c : cases)
        EXPECT_EQ(transform(c.input), c.expected) << "input: " << c.input;
}

}

TEST(StringHelpers, FlattenHTMLDropsTagsAndTheBlanksAfterThem)
{
    // Tags go together with the whitespace that follows them, including a no-break space. Leading
    // whitespace goes too. An unclosed tag swallows the rest of the text, a lone '>' stays, and
    // entities are left as they are.
    const TextCase cases[] = {
        { "<p>Hello</p> <b>world</b>", "Helloworld" },
        { "a > b", "a > b" },
        { "before <i>italic", "before italic" },
        { "text <unclosed tag", "text " },
        { "  \n lead<br>\n  trail  ", "leadtrail  " },
        { "<a href=\"x\">caf\u00e9</a>\u00a0&amp;", "caf\u00e9&amp;" },
        { "", "" },
    };
    checkTable(flattenHTML, cases);
}

TEST(StringHelpers, NewLinesBecomeBackslashN)
{
    // Line separator, next line and form feed count as breaks too; in "a\n\r\nb" each of the three
    // characters gives its own \n.
    const TextCase cases[] = {
        { "a\r\nb", "a\\nb" },
        { "a\n\nb", "a\\n\\nb" },
        { "a\n\r\nb", "a\\n\\n\\nb" },
        { "a\u2028b\u0085c\fd", "a\\nb\\nc\\nd" },
        { "no breaks", "no breaks" },
        { "end\r\n", "end\\n" },
        { "", "" },
    };
    checkTable(NSStringHTML::stringWithNewLinesAsSlashNs, cases);
}

TEST(StringHelpers, EscapingForHTMLNamesOnlyTheSpecialCharacters)
{
    // Named entities replace only characters that have one; an emoji has no name and passes
    // through unchanged.
    const TextCase special[] = {
        { "Tom & \"Jerry\" <'x'>", "Tom &amp; &quot;Jerry&quot; &lt;&apos;x&apos;&gt;" },
        { "caf\u00e9 \u2014 \u20ac5 \u0152", "caf\u00e9 &mdash; &euro;5 &OElig;" },
        { "\U0001F600", "\U0001F600" },
        { "", "" },
    };
    checkTable(NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForHTML, special);

    // Every non-ASCII character is replaced: by its name when it has one, otherwise by its decimal
    // code point, so U+4E2D becomes &#20013; and U+1F600 becomes &#128512;.
    const TextCase ascii[] = {
        { "caf\u00e9 \u4e2d", "caf&eacute; &#20013;" },
        // A character outside the basic plane becomes one reference, not two halves.
        { "\U0001F600", "&#128512;" },
        { "\u03a9 & \u2666", "&Omega; &amp; &diams;" },
    };
    checkTable(NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForAsciiHTML, ascii);
}

TEST(StringHelpers, UnescapingReplacesEachReferenceOnce)
{
    // Each reference is decoded once, so "&amp;lt;" gives "&lt;". Code point 0, U+FFFF, bad hex,
    // unknown or overlong names and references without a semicolon stay literal; a lone surrogate
    // becomes U+FFFD.
    const TextCase cases[] = {
        { "&amp;lt;", "&lt;" },
        { "&#65;&#x42;&#X43;", "ABC" },
        { "&eacute;t&eacute;", "\u00e9t\u00e9" },
        { "&#0; &#65535; &#xZZ;", "&#0; &#65535; &#xZZ;" },
        { "&verylongname; & b;", "&verylongname; & b;" },
        { "&#xD83D;", "\uFFFD" },
        { "a &amp b &lt;", "a &amp b <" },
    };
    checkTable(NSStringLMNSStringHTMLAdditions::lmx_stringByUnescapingFromHTML, cases);
}

TEST(StringHelpers, PlainTextAndTagStripping)
{
    // Block tags leave a single space, comments disappear with everything inside them, runs of
    // whitespace collapse, the ends are trimmed and entities are decoded.
    const TextCase plain[] = {
        { "<p>One</p><p>Two <b>bold</b>ly</p>", "One Two boldly" },
        { "  a <!-- <p>hidden</p> --> b  ", "a b" },
        { "x&amp;y", "x&y" },
    };
    checkTable(NSStringHTML::stringByConvertingHTMLToPlainText, plain);

    // Here the ends are not trimmed: a <br/> or an opening <a> leaves a space where <span> leaves
    // none, and whitespace runs still collapse.
    const TextCase stripped[] = {
        { "<span>in</span>line<br/>next", "inline next" },
        { "<a href=\"u\">link</a>", " link" },
        { "a \n\t b", "a b" },
    };
    checkTable(NSStringHTML::stringByStrippingTags, stripped);

    // XML encoding also escapes the apostrophe; decoding handles hex references above U+FFFF,
    // decodes each reference once and leaves unknown names and a lone '&'.
    EXPECT_EQ(NSStringXMLEntities::stringByEncodingXMLEntities("<a href='x'>&\"</a>"), "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(NSStringXMLEntities::stringByDecodingXMLEntities("&lt;&#x1F600;&amp;amp;&nope; &"), "<\U0001F600&amp;&nope; &");
    EXPECT_EQ(NSStringXMLEntities::stringWithNewLinesAsBRs("a\r\nb\nc"), "a<br />b<br />c");
}
