#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"
#include "platform/net/URLResponse.h"

#include <gtest/gtest.h>

using platform::net::HTTPHeaders;
using platform::net::URL;
using platform::net::URLResponse;

TEST(URL, RefusesWhatThePlatformRefused)
{
    const char* refused[] = {
        "",
        "www.example.com",
        "/relative/path",
        "http://exa mple.com/",
        "http://example.com/a b",
        "http://example.com/\xC3\xA9",
        "http://example.com/%zz",
        "http://example.com/%4",
        "http://a/#x#y",
        "http://example.com:80x/",
        "http://example.com/<tag>",
        "http://a/{}",
        "1http://a/",
        "http://[::1/",
    };
    for (const char* text : refused)
        EXPECT_FALSE(URL::parse(text)) << text;
}

TEST(URL, ComponentsAsTheSystemReadsThem)
{
    struct Row {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        const char* last;
        const char* extension;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const Row rows[] = {
        { "http://example.com", "http", "example.com", std::nullopt, "", "", "", std::nullopt, std::nullopt },
        { "HTTP://Example.com:80/", "http", "Example.com", 80, "/", "/", "", std::nullopt, std::nullopt },
        { "https://h:8443/a/b.rss?x=1&y#top", "https", "h", 8443, "/a/b.rss", "b.rss", "rss", "x=1&y", "top" },
        { "http://h/dir/", "http", "h", std::nullopt, "/dir", "dir", "", std::nullopt, std::nullopt },
        { "http://h/a%20b.tar.gz", "http", "h", std::nullopt, "/a b.tar.gz", "a b.tar.gz", "gz", std::nullopt, std::nullopt },
        { "http://[::1]:8080/x", "http", "::1", 8080, "/x", "x", "", std::nullopt, std::nullopt },
        { "http://h:/x", "http", "h", std::nullopt, "/x", "x", "", std::nullopt, std::nullopt },
        { "about:blank", "about", "", std::nullopt, "blank", "blank", "", std::nullopt, std::nullopt },
        { "mailto:someone@example.com", "mailto", "", std::nullopt, "someone@example.com", "someone@example.com", "com", std::nullopt,
            std::nullopt },
        { "file:///tmp/doc.pdf", "file", "", std::nullopt, "/tmp/doc.pdf", "doc.pdf", "pdf", std::nullopt, std::nullopt },
        { "http://h/.hidden", "http", "h", std::nullopt, "/.hidden", ".hidden", "", std::nullopt, std::nullopt },
    };
    for (const auto& row : rows) {
        auto url = URL::parse(row.text);
        ASSERT_TRUE(url) << row.text;
        EXPECT_EQ(url->absoluteString(), row.text);
        EXPECT_EQ(url->scheme(), row.scheme) << row.text;
        EXPECT_EQ(url->host(), row.host) << row.text;
        EXPECT_EQ(url->port(), row.port) << row.text;
        EXPECT_EQ(url->path(), row.path) << row.text;
        EXPECT_EQ(url->lastPathComponent(), row.last) << row.text;
        EXPECT_EQ(url->pathExtension(), row.extension) << row.text;
        EXPECT_EQ(url->query(), row.query) << row.text;
        EXPECT_EQ(url->fragment(), row.fragment) << row.text;
    }
}

TEST(URL, UserPasswordAndResourceSpecifier)
{
    auto url = URL::parse("http://al%40ice:se:cret@h:81/p?q");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "al@ice");
    EXPECT_EQ(url->password(), "se:cret");
    EXPECT_EQ(url->resourceSpecifier(), "//al%40ice:se:cret@h:81/p?q");
    EXPECT_EQ(url->pathAndQuery(), "/p?q");
    auto plain = URL::parse("http://h");
    EXPECT_EQ(plain->user(), std::nullopt);
    EXPECT_EQ(plain->pathAndQuery(), "/");
    EXPECT_EQ(URL::parse("mailto:a@b.c")->resourceSpecifier(), "a@b.c");
}

TEST(URL, ResolvesReferencesAgainstABase)
{
    auto base = URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    // The reference resolution examples of RFC 3986, section 5.4.
    const std::pair<const char*, const char*> rows[] = {
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "", "http://a/b/c/d;p?q" },
        { ".", "http://a/b/c/" },
        { "..", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../..", "http://a/" },
        { "../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "g;x=1/../y", "http://a/b/c/y" },
        { "https://other/x", "https://other/x" },
    };
    for (const auto& [reference, expected] : rows) {
        auto resolved = URL::parse(reference, *base);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
    EXPECT_FALSE(URL::parse("a b", *base));
    auto withPort = URL::parse("http://u@h:8080");
    EXPECT_EQ(URL::parse("x", *withPort)->absoluteString(), "http://u@h:8080/x");
}

TEST(URL, FileURLFromAPath)
{
    URL url = URL::fileURL("/tmp/My Docs/a#1.txt");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20Docs/a%231.txt");
    EXPECT_EQ(url.path(), "/tmp/My Docs/a#1.txt");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).absoluteString(), "file:///tmp/dir/");
}

TEST(HTTPHeaders, CaseInsensitiveLookupKeepsOrder)
{
    HTTPHeaders headers;
    headers.set("Content-Type", "text/plain");
    headers.add("Set-Cookie", "a=1");
    headers.add("set-cookie", "b=2");
    headers.set("content-TYPE", "text/html");
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers.fields()[0].first, "Content-Type");
    EXPECT_EQ(headers.get("CONTENT-TYPE"), "text/html");
    EXPECT_EQ(headers.all("Set-Cookie"), (std::vector<std::string> { "a=1", "b=2" }));
    EXPECT_EQ(headers.combined("set-cookie"), "a=1, b=2");
    headers.remove("SET-COOKIE");
    EXPECT_FALSE(headers.has("Set-Cookie"));
}

TEST(URLResponse, MimeTypeEncodingAndLength)
{
    struct Row {
        const char* contentType;
        const char* length;
        const char* mime;
        const char* encoding;
        std::int64_t expected;
    };
    const Row rows[] = {
        { "text/html; charset=utf-8", "12", "text/html", "utf-8", 12 },
        { "Application/RSS+XML;charset=\"ISO-8859-1\"", nullptr, "application/rss+xml", "ISO-8859-1", -1 },
        { "text/plain", "abc", "text/plain", "", -1 },
        { nullptr, "0", "", "", 0 },
    };
    for (const auto& row : rows) {
        HTTPHeaders headers;
        if (row.contentType)
            headers.set("Content-Type", row.contentType);
        if (row.length)
            headers.set("Content-Length", row.length);
        URLResponse response(*URL::parse("http://h/feed/x.xml"), 200, headers);
        EXPECT_EQ(response.mimeType(), row.mime);
        EXPECT_EQ(response.textEncodingName(), row.encoding);
        EXPECT_EQ(response.expectedContentLength(), row.expected);
        EXPECT_EQ(response.suggestedFilename(), "x.xml");
    }
    HTTPHeaders hostile;
    hostile.set("Content-Disposition", "attachment; filename=\"../../etc/passwd\"");
    EXPECT_EQ(URLResponse(*URL::parse("http://h/"), 200, hostile).suggestedFilename(), "passwd");
}
