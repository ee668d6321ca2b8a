// In-page command URLs read from page text: the fixed order of the command words, the
// argument counts and the fields a command refuses.

#include "browser/PageCommand.h"

#include <gtest/gtest.h>

using browser::PageCommandKind;

// Each row is parsed on its own. Where a field is refused, valid is false but kind still names the
// command: the two refused links, the feed entry with browser part 4, and the Talk line with a
// fourth part all behave this way.
TEST(PageCommand, WordsAreTriedInTheirOrderAndFieldsAreChecked)
{
    // number is the value after '=' and stays 0 for the '::' commands. answer is what
    // pageCommandAnswer gives for the parsed kind, not for the whole command.
    struct Case {
        std::string url;
        PageCommandKind kind;
        int number;
        bool valid;
        bool answer;
    };
    const Case cases[] = {
        { "lumorande://readerFinished=4", PageCommandKind::ReaderFinished, 4, true, false },
        { "lumorande://readerFinished=1", PageCommandKind::ReaderFinished, 1, true, false },
        { "lumorande://translationFinished=6", PageCommandKind::TranslationFinished, 6, true, false },
        // "TopSites" anywhere wins over a later word.
        { "lumorande://shortenFinished::TopSites::", PageCommandKind::TopSites, 0, true, true },
        { "lumorande://ktalk::hello::EnglishUs::extra", PageCommandKind::Talk, 0, false, false },
        { "lumorande://kavatartalk::hi", PageCommandKind::AvatarTalk, 0, true, false },
        { "lumorande://nothing", PageCommandKind::None, 0, true, true },
        { "lumorande://RSSitemDetail::link::http://example.org/a::browser::2", PageCommandKind::FeedItemDetail, 0, true, true },
        { "lumorande://RSSitemDetail::link::http://example.org/a::browser::4", PageCommandKind::FeedItemDetail, 0, false, true },
        { "lumorande://RSSitemDetail::link::javascript:alert(1)::browser::1", PageCommandKind::FeedItemDetail, 0, false, true },
        { "lumorande://RSSitemDetail::link::http://example.org/a", PageCommandKind::FeedItemDetail, 0, false, true },
        { "lumorande://shortenFinished::::::", PageCommandKind::ShortenFinished, 0, true, true },
        { "lumorande://shortenFinished::text::file:///etc/passwd", PageCommandKind::ShortenFinished, 0, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto command = browser::parsePageCommand(c.url);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.number, c.number);
        EXPECT_EQ(command.valid, c.valid);
        // The answer depends on the kind alone. The refused feed entries and the refused
        // shortening still answer true, and Talk and AvatarTalk answer false.
        EXPECT_EQ(browser::pageCommandAnswer(command.kind), c.answer);
    }
}

// The language is empty when there is no third part. It is kept for EnglishUs and EnglishGb, and
// any other name, such as French, comes back as EnglishGb.
TEST(PageCommand, TalkLanguageIsUsOnlyWhenNamed)
{
    EXPECT_FALSE(browser::parsePageCommand("lumorande://ktalk::hello").language);
    EXPECT_EQ(browser::parsePageCommand("lumorande://ktalk::hello::EnglishUs").language, "EnglishUs");
    EXPECT_EQ(browser::parsePageCommand("lumorande://ktalk::hello::EnglishGb").language, "EnglishGb");
    EXPECT_EQ(browser::parsePageCommand("lumorande://ktalk::hello::French").language, "EnglishGb");
}

TEST(PageCommand, ShareAddressCutsTheTextAndEscapesBothValues)
{
    // 115 characters is the longest text kept whole; 116 'b' loses its last character, as the
    // second address shows.
    std::string exact(115, 'a');
    std::string address = browser::microblogShareAddress(exact, "http://example.org/?a=1&b=2");
    EXPECT_NE(address.find("text=" + exact + "&via=lumorande"), std::string::npos);
    // Every reserved character of the link is escaped (':' '/' '?' '=' '&'), and the link is
    // followed by another parameter.
    EXPECT_NE(address.find("url=http%3A%2F%2Fexample.org%2F%3Fa%3D1%26b%3D2&"), std::string::npos);

    std::string longer = browser::microblogShareAddress(std::string(116, 'b'), "");
    EXPECT_NE(longer.find("text=" + std::string(115, 'b') + "&"), std::string::npos);
    EXPECT_EQ(longer.find(std::string(116, 'b')), std::string::npos);

    // Escaped once by the page, escaped once here, not twice; empty text gives no address.
    EXPECT_NE(browser::microblogShareAddress("a%20b&c", "").find("text=a%20b%26c&"), std::string::npos);
    EXPECT_EQ(browser::microblogShareAddress("", "http://example.org/"), "");
}
