#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/net/CookieJar.h"

#include <gtest/gtest.h>

using namespace platform::net;

namespace {

URL url(const char* text)
{
    return *URL::parse(text);
}

std::string names(const std::vector<Cookie>& cookies)
{
    std::string out;
    for (const auto& cookie : cookies)
        out += (out.empty() ? "" : ",") + cookie.name;
    return out;
}

}

TEST(CookieJar, ParsesSetCookieUnderTheDomainAndPathRules)
{
    struct Row {
        const char* requestURL;
        const char* field;
        const char* domain; // nullptr: refused
        const char* path;
    };
    const Row rows[] = {
        { "http://www.example.com/docs/page", "a=1", "www.example.com", "/docs" },
        { "http://www.example.com/page", "a=1; Path=/x/", "www.example.com", "/x/" },
        { "http://www.example.com/docs/", "a=1; Path=relative", "www.example.com", "/docs" },
        { "http://www.example.com/", "a=1; Domain=.Example.COM", ".example.com", "/" },
        { "http://www.example.com/", "a=1; Domain=example.com", ".example.com", "/" },
        { "http://www.example.com/", "a=1; Domain=..example.com", nullptr, nullptr },
        { "http://www.example.com/", "a=1; Domain=...www.example.com", nullptr, nullptr },
        { "http://www.example.com/", "a=1; Domain=other.com", nullptr, nullptr },
        { "http://www.example.com/", "a=1; Domain=ample.com", nullptr, nullptr },
        { "http://www.example.co.uk/", "a=1; Domain=co.uk", nullptr, nullptr },
        { "http://www.example.com/", "a=1; Domain=com", nullptr, nullptr },
        { "http://co.uk/", "a=1; Domain=co.uk", "co.uk", "/" },
        { "http://192.168.1.5/", "a=1; Domain=168.1.5", nullptr, nullptr },
        { "http://h/", "noequals", nullptr, nullptr },
        { "http://h/", "=v", nullptr, nullptr },
        { "http://h/", "a=b\x01", nullptr, nullptr },
    };
    for (const auto& row : rows) {
        auto cookie = CookieJar::parseSetCookie(row.field, url(row.requestURL), 1000);
        if (!row.domain) {
            EXPECT_FALSE(cookie) << row.field << " from " << row.requestURL;
            continue;
        }
        ASSERT_TRUE(cookie) << row.field;
        EXPECT_EQ(cookie->domain, row.domain) << row.field;
        EXPECT_EQ(cookie->path, row.path) << row.field;
    }
    auto full = CookieJar::parseSetCookie(
        "id=\"q\"; Secure; HttpOnly; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60", url("https://h/"), 1000);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->value, "\"q\"");
    EXPECT_TRUE(full->secure);
    EXPECT_TRUE(full->httpOnly);
    EXPECT_EQ(full->expires, 1060.0); // Max-Age wins over Expires.
    EXPECT_EQ(CookieJar::parseSetCookie("id=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", url("https://h/"), 0)->expires, 1623233894.0);
    EXPECT_EQ(CookieJar::parseSetCookie("id=1; Expires=garbage", url("https://h/"), 0)->expires, std::nullopt);
}

TEST(CookieJar, ValueIsEverythingUpToTheFirstSemicolonTrimmed)
{
    struct Row {
        const char* field;
        const char* value;
        const char* sentBack;
    };
    const Row rows[] = {
        { "foo=\"bar\"", "\"bar\"", "foo=\"bar\"" },
        { "foo=\"  bar \"", "\"  bar \"", "foo=\"  bar \"" },
        { "foo=  a b  ; Path=/", "a b", "foo=a b" },
        { "foo=\"", "\"", "foo=\"" },
        { "foo=x=y", "x=y", "foo=x=y" },
        { "foo=", "", "foo=" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        auto cookie = CookieJar::parseSetCookie(row.field, url("http://h/"), 1000);
        ASSERT_TRUE(cookie);
        EXPECT_EQ(cookie->value, row.value);
        EXPECT_EQ(CookieJar::requestHeaderValue({ *cookie }), row.sentBack);
    }
}

TEST(CookieJar, AnswersCookiesScopedByDomainPathAndSecure)
{
    CookieJar jar("");
    HTTPHeaders headers;
    headers.add("Set-Cookie", "site=1; Domain=example.com");
    headers.add("Set-Cookie", "host=2");
    headers.add("Set-Cookie", "deep=3; Path=/app");
    headers.add("Set-Cookie", "safe=4; Secure");
    jar.storeResponseCookies(headers, url("https://www.example.com/"));
    const std::pair<const char*, const char*> rows[] = {
        { "https://www.example.com/app/x", "deep,site,host,safe" },
        { "http://www.example.com/app", "deep,site,host" },
        { "http://www.example.com/application", "site,host" },
        { "http://other.example.com/app/", "site" },
        { "http://example.com/", "site" },
        { "http://notexample.com/", "" },
        { "ftp://www.example.com/", "" },
    };
    for (const auto& [requestURL, expected] : rows)
        EXPECT_EQ(names(jar.cookiesForURL(url(requestURL))), expected) << requestURL;
    EXPECT_EQ(CookieJar::requestHeaderValue(jar.cookiesForURL(url("http://www.example.com/app"))), "deep=3; site=1; host=2");

    // Replacing keeps one cookie per identity; an expiry in the past deletes.
    jar.setCookies(CookieJar::cookiesFromResponseHeaders(
        [] {
            HTTPHeaders h;
            h.add("Set-Cookie", "host=22");
            return h;
        }(),
        url("https://www.example.com/")));
    EXPECT_EQ(jar.cookiesForURL(url("http://www.example.com/"))[1].value, "22");
    HTTPHeaders expire;
    expire.add("Set-Cookie", "host=x; Max-Age=0");
    jar.storeResponseCookies(expire, url("https://www.example.com/"));
    EXPECT_EQ(names(jar.cookiesForURL(url("http://www.example.com/"))), "site");
    jar.deleteCookie(jar.cookies().front());
    EXPECT_EQ(names(jar.cookies()), "deep,safe");
}

TEST(CookieJar, KeepsLastingCookiesAcrossRuns)
{
    std::string path = platform::Folders::temporary() + "/cookie-store/cookies";
    double now = CookieJar::now();
    {
        CookieJar jar(path);
        HTTPHeaders headers;
        headers.add("Set-Cookie", "lasting=yes; Max-Age=3600; Path=/p; Secure; HttpOnly");
        headers.add("Set-Cookie", "session=only");
        headers.add("Set-Cookie", "short=lived; Max-Age=10");
        jar.storeResponseCookies(headers, url("https://h.example.com/p/q"));
    }
    CookieJar::setWallClockForTesting([now] { return now + 60; });
    CookieJar reopened(path);
    auto cookies = reopened.cookies();
    ASSERT_EQ(names(cookies), "lasting");
    EXPECT_EQ(cookies[0].path, "/p");
    EXPECT_TRUE(cookies[0].secure);
    EXPECT_TRUE(cookies[0].httpOnly);
    EXPECT_NEAR(*cookies[0].expires, now + 3600, 5);

    // A damaged line loses only itself.
    ASSERT_TRUE(platform::FileManager::writeText(path, "broken line\n" + *platform::FileManager::readText(path)).ok());
    EXPECT_TRUE(reopened.reload().ok());
    EXPECT_EQ(names(reopened.cookies()), "lasting");
    CookieJar::setWallClockForTesting(nullptr);
}

// Observers hear what each change stored or deleted, and no more once removed.
TEST(CookieJar, ObserversHearStoresDeletionsAndClearing)
{
    CookieJar jar("");
    std::vector<std::string> heard;
    auto id = jar.addObserver([&](const CookieJar::Change& change) {
        heard.push_back("stored " + names(change.stored) + " deleted " + names(change.deleted) + (change.removedAll ? " all" : ""));
    });
    Cookie a;
    a.name = "a";
    a.value = "1";
    a.domain = "h.example.com";
    Cookie b = a;
    b.name = "b";
    b.value = "2";
    jar.setCookies({ a, b });
    a.value = "changed";
    jar.setCookie(a);
    Cookie expired = b;
    expired.expires = CookieJar::now() - 10;
    jar.setCookie(expired);
    jar.setCookie(expired); // nothing left to delete: nothing heard
    jar.deleteCookie(a);
    jar.deleteCookie(a);
    jar.setCookie(b);
    jar.removeAll();
    jar.removeObserver(id);
    jar.setCookie(a);
    EXPECT_EQ(heard,
        (std::vector<std::string> { "stored a,b deleted ", "stored a deleted ", "stored  deleted b", "stored  deleted a",
            "stored b deleted ", "stored  deleted  all" }));
}
