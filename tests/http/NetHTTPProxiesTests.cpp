#include "HttpTestSupport.h"

#include "peers/ProxyServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace httptest;
using peers::Answer;
using peers::OriginServer;

namespace {

class NetHTTPProxiesTest : public HTTPClientTest { };

std::string pacScript(const std::string& answer)
{
    return "function FindProxyForURL(url, host) { return " + answer + "; }\n";
}

std::string writeFile(const std::string& name, const std::string& contents)
{
    std::string path = platform::Folders::temporary() + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

}

TEST_F(NetHTTPProxiesTest, ScriptsDecideTheProxyAndFailuresGoDirectWithOneLogLine)
{
    OriginServer origin;
    origin.route("/song.mp3", Answer::text("sound"));
    peers::ProxyServer proxy;
    const std::string viaProxy = "'PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "'";
    origin.route("/proxy.pac", Answer::text(pacScript(viaProxy), "application/x-ns-proxy-autoconfig"));
    origin.route("/broken.pac", Answer::text(pacScript("'PROXY nowhere'")));

    struct Case {
        const char* name;
        std::string pacURL;
        bool throughProxy;
        bool logged;
    };
    // A script file in ISO Latin 1 (not UTF-8) is read all the same.
    const std::string latin1 = "// caf\xe9\n" + pacScript(viaProxy);
    const Case cases[] = {
        { "file", "file://" + writeFile("proxy.pac", latin1), true, false },
        { "over HTTP", origin.url("/proxy.pac"), true, false },
        { "direct answer", "file://" + writeFile("direct.pac", pacScript("'DIRECT'")), false, false },
        { "nonsense answer", origin.url("/broken.pac"), false, true },
        { "script that throws", "file://" + writeFile("throws.pac", "function FindProxyForURL() { throw 1; }"), false, true },
        { "missing script", origin.url("/missing.pac"), false, true },
        { "other scheme", "ftp://127.0.0.1/proxy.pac", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
        std::size_t before = proxy.requests().size();
        auto request = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
        request->setPACurl(url(c.pacURL));
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        platform::setLogSink({});
        EXPECT_EQ(request->responseString(), "sound");
        EXPECT_EQ(proxy.requests().size(), before + (c.throughProxy ? 1 : 0));
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
        EXPECT_EQ(request->proxyPort(), c.throughProxy ? proxy.port() : 0);
    }
    // The script's own download never goes through a proxy.
    for (const auto& seen : proxy.requests())
        EXPECT_EQ(seen.target.find(".pac"), std::string::npos);
}

TEST_F(NetHTTPProxiesTest, TheSettingsScriptIsUsedWhenTheRequestNamesNone)
{
    OriginServer origin;
    origin.route("/song.mp3", Answer::text("sound"));
    peers::ProxyServer proxy;
    std::string path = writeFile("settings.pac", pacScript("'PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "'"));
    platform::Settings::set("proxy.pac.url", "file://" + path);
    auto request = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    platform::Settings::remove("proxy.pac.url");
    EXPECT_EQ(request->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), 1u);

    // A synchronous request takes the same road.
    platform::Settings::set("proxy.pac.url", "file://" + path);
    auto synchronous = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    synchronous->startSynchronous();
    platform::Settings::remove("proxy.pac.url");
    EXPECT_EQ(synchronous->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), 2u);
}
