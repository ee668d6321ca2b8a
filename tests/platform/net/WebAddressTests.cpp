// Web addresses as the web writes them, read as browsers read them. The cases follow the
// web platform's URL rules for the special schemes; where a browser keeps a character the
// URL class refuses ("[ ] | ^" and a second "#"), it is escaped instead.

#include "platform/net/WebAddress.h"

#include <gtest/gtest.h>

using platform::net::parseWebAddress;
using platform::net::URL;

namespace {

struct Case {
    const char* input;
    const char* expected; // nullptr: not an address
};

}

TEST(WebAddress, AbsoluteAddressesAreEscapedAsBrowsersEscapeThem)
{
    const Case cases[] = {
        // Non-ASCII, spaces and the characters URL refuses are escaped as UTF-8.
        { "http://example.com/wiki/Caf\u00e9", "http://example.com/wiki/Caf%C3%A9" },
        { "http://example.com/my file.html", "http://example.com/my%20file.html" },
        { "http://example.com/?tag[]=a", "http://example.com/?tag%5B%5D=a" },
        { "http://example.com/?a|b", "http://example.com/?a%7Cb" },
        { "http://example.com/?off=50%", "http://example.com/?off=50%25" },
        { "http://example.com/?off=50%2", "http://example.com/?off=50%252" },
        { "http://example.com/a#b#c", "http://example.com/a#b%23c" },
        { "http://example.com/\"quoted\"", "http://example.com/%22quoted%22" },
        { "http://example.com/a<b>c", "http://example.com/a%3Cb%3Ec" },
        { "http://example.com/`x`{y}^", "http://example.com/%60x%60%7By%7D%5E" },
        { "http://example.com/?q='x'", "http://example.com/?q=%27x%27" },
        { "http://example.com/p?q=a b#f g", "http://example.com/p?q=a%20b#f%20g" },
        { "http://example.com/\u00a0", "http://example.com/%C2%A0" },
        { "http://example.com/%7Efoo%2F", "http://example.com/%7Efoo%2F" },
        { "http://user:pa ss@example.com/", "http://user:pa%20ss@example.com/" },
        // Hosts: lower case, IDNA, percent-escapes read, IPv4 numbers.
        { "http://m\u00fcnchen.example/", "http://xn--mnchen-3ya.example/" },
        { "http://fa\u00df.de/", "http://xn--fa-hia.de/" },
        { "http://xn--mnchen-3ya.example/", "http://xn--mnchen-3ya.example/" },
        { "HTTPS://Example.COM", "https://example.com/" },
        { "http://ex%41mple.com/", "http://example.com/" },
        { "http://0x7f.1/", "http://127.0.0.1/" },
        { "http://2130706433/", "http://127.0.0.1/" },
        { "http://0177.0.0.1/", "http://127.0.0.1/" },
        { "http://[::1]:8080/", "http://[::1]:8080/" },
        { "https://%e2%98%83", "https://xn--n3h/" },
        { "http://\u2603.net/", "http://xn--n3h.net/" },
        { "http://\U0001F4A9.example/", "http://xn--ls8h.example/" },
        { "http://a\u200cb.example/", nullptr },
        // Ports: a default port goes, leading zeros are no part of the number.
        { "http://example.com:80/", "http://example.com/" },
        { "https://example.com:443/x", "https://example.com/x" },
        { "http://example.com:8080/", "http://example.com:8080/" },
        { "http://example.com:00080/", "http://example.com/" },
        { "http://example.com:000000000000000008080/", "http://example.com:8080/" },
        { "http://example.com:0/", "http://example.com:0/" },
        // Slashes: optional after the scheme, backslashes read as slashes; tabs and line
        // breaks removed, spaces around the address dropped.
        { "http:foo.com", "http://foo.com/" },
        { "http:/example.com/", "http://example.com/" },
        { "http:\\\\www.google.com\\foo", "http://www.google.com/foo" },
        { "http://example\t.\norg", "http://example.org/" },
        { "  http://example.com/  ", "http://example.com/" },
        { "http://example.com/a\\b?c\\d", "http://example.com/a/b?c%5Cd" },
        // Paths: dot segments resolve, an empty path is "/".
        { "http://example.com", "http://example.com/" },
        { "http://example.com/foo/../bar", "http://example.com/bar" },
        { "http://example.com/foo/./bar/.", "http://example.com/foo/bar/" },
        { "http://example.com/foo/%2e%2E/bar", "http://example.com/bar" },
        { "http://example.com/..", "http://example.com/" },
        // Other schemes keep their shape; only what URL refuses is escaped.
        { "mailto:Joe Bloggs <joe@example.com>", "mailto:Joe%20Bloggs%20%3Cjoe@example.com%3E" },
        { "about:blank", "about:blank" },
        // Not addresses at all.
        { "http://", nullptr },
        { "http://exa mple.com/", nullptr },
        { "http://a<b/", nullptr },
        { "http://192.168.0.257/", nullptr },
        { "http://example.com:65536/", nullptr },
        { "http://example.com:8o/", nullptr },
        { "http://[::1/", nullptr },
        { "example.com/page", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = parseWebAddress(c.input);
        if (!c.expected) {
            EXPECT_FALSE(url) << url->absoluteString();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.expected);
        EXPECT_TRUE(URL::parse(url->absoluteString())) << "the URL class takes what comes out";
    }
}

TEST(WebAddress, ReferencesResolveAgainstTheirPage)
{
    auto base = URL::parse("http://example.org/foo/bar?q#f");
    ASSERT_TRUE(base);
    const Case cases[] = {
        { "Caf\u00e9", "http://example.org/foo/Caf%C3%A9" },
        { "/wiki/Caf\u00e9", "http://example.org/wiki/Caf%C3%A9" },
        { "../x y", "http://example.org/x%20y" },
        { "?a|b", "http://example.org/foo/bar?a%7Cb" },
        { "#frag ment", "http://example.org/foo/bar?q#frag%20ment" },
        { "\\\\x\\hello", "http://x/hello" },
        { "//m\u00fcnchen.example/a", "http://xn--mnchen-3ya.example/a" },
        { "http:foo.com", "http://example.org/foo/foo.com" },
        { "http:other.test/p", "http://example.org/foo/other.test/p" },
        { "http:/example.com/", "http://example.org/example.com/" },
        { "http:\\example.com/", "http://example.org/example.com/" },
        { "http://example.com/", "http://example.com/" },
        { "http:\\\\example.com/", "http://example.com/" },
        { "https:/example.com/", "https://example.com/" },
        { "https://other.example/\u00e4", "https://other.example/%C3%A4" },
        { "  \tpage.html\n", "http://example.org/foo/page.html" },
        { "", "http://example.org/foo/bar?q" },
        { "//exa mple.com/", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = parseWebAddress(c.input, *base);
        if (!c.expected) {
            EXPECT_FALSE(url) << url->absoluteString();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.expected);
    }
}
