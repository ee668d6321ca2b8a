/*
 * Checks how a request chooses its proxy: a PAC script named on the request or in the
 * "proxy.pac.url" setting, read from a file or over HTTP, or else the http_proxy environment
 * variable. Each case counts the requests seen by a peers::ProxyServer to tell whether the request
 * went through the proxy. Log lines captured through a sink show whether a bad or unreadable
 * script was reported. The tests also cover the fallbacks: a missing, throwing or endless script,
 * a nonsense answer, or an environment value that cannot be used.
 */
#include "HttpTestSupport.h"

#include "peers/ProxyServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace httptest;
using peers::Answer;
using peers::OriginServer;

namespace {

class NetHTTPProxiesTest : public HTTPClientTest { };

// Wraps a JavaScript expression as FindProxyForURL's return value; callers pass a quoted string
// literal such as 'DIRECT'.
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
    // Quoted as a JavaScript string literal so it can be passed straight to pacScript.
    const std::string viaProxy = "'PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "'";
    origin.route("/proxy.pac", Answer::text(pacScript(viaProxy), "application/x-ns-proxy-autoconfig"));
    // An answer the client cannot use. The case table expects the request to go direct with one
    // log line.
    origin.route("/broken.pac", Answer::text(pacScript("'PROXY nowhere'")));

    struct Case {
        const char* name;
        std::string pacURL;
        bool throughProxy;
        bool logged;
    };
    // A script file in ISO Latin 1 (not UTF-8) is read all the same.
    const std::string latin1 = "// caf\xe9\n" + pacScript(viaProxy);
    // Only the scripts that answer with the proxy send the request through it. The nonsense
    // answer, the throwing script and the missing script are each logged once. An unsupported URL
    // scheme goes direct without a log line.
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
        // Exactly one proxy request when the script chose the proxy, none otherwise.
        EXPECT_EQ(proxy.requests().size(), before + (c.throughProxy ? 1 : 0));
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
        // proxyPort reads 0 when the request went direct.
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
    // A non-loopback host name, so the script from the settings is applied; a loopback URL would
    // go direct, as checked at the end.
    const std::string song = "http://origin.test:" + std::to_string(origin.port()) + "/song.mp3";
    platform::Settings::set("proxy.pac.url", "file://" + path);
    auto request = NetHTTPRequest::requestWithURL(url(song));
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    // Removed right after the run and set again before the synchronous request, so each part sets
    // the setting itself.
    platform::Settings::remove("proxy.pac.url");
    EXPECT_EQ(request->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), 1u);

    // A synchronous request takes the same road.
    platform::Settings::set("proxy.pac.url", "file://" + path);
    auto synchronous = NetHTTPRequest::requestWithURL(url(song));
    synchronous->startSynchronous();
    EXPECT_EQ(synchronous->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), 2u);

    // Our own loopback services are reached directly whatever the device's script says.
    auto local = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    ASSERT_TRUE(run(local, std::make_shared<RecordingDelegate>()));
    platform::Settings::remove("proxy.pac.url");
    EXPECT_EQ(local->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), 2u);
}

// A script "file" that never ends (a FIFO nobody finishes writing) holds the request back
// no longer than its time-out; it then goes without a proxy.
TEST_F(NetHTTPProxiesTest, AScriptFileThatNeverEndsDelaysTheRequestOnlyUntilItsTimeOut)
{
    OriginServer origin;
    origin.route("/song.mp3", Answer::text("sound"));
    std::string fifo = platform::Folders::temporary() + "/endless.pac";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening read-write with O_NONBLOCK does not wait for a reader. Holding a writer open means
    // the client's read never reaches end of file.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::vector<std::string> lines;
    platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto request = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    request->setPACurl(url("file://" + fifo));
    // Bounds how long the script read may stall; after 0.3 s the request goes direct.
    request->setTimeOutSeconds(0.3);
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    platform::setLogSink({});
    ::close(writer);
    ::unlink(fifo.c_str());
    EXPECT_EQ(request->responseString(), "sound");
    // Exactly one log line, with this wording.
    EXPECT_EQ(lines,
        (std::vector<std::string> { "NetHTTPRequest: the proxy configuration file could not be read; the request goes without a proxy" }));
}

// The environment's proxy is used when nothing else names one, and a proxy setting that
// cannot be understood fails the request instead of going around the person's proxy.
TEST_F(NetHTTPProxiesTest, TheEnvironmentsProxyIsUsedAndOneThatCannotBeUnderstoodFailsTheRequest)
{
    OriginServer origin;
    origin.route("/song.mp3", Answer::text("sound"));
    peers::ProxyServer proxy;
    const std::string song = "http://origin.test:" + std::to_string(origin.port()) + "/song.mp3";
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    auto viaEnvironment = NetHTTPRequest::requestWithURL(url(song));
    ASSERT_TRUE(run(viaEnvironment, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(viaEnvironment->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), 1u);

    ::setenv("http_proxy", "ftp://127.0.0.1:21", 1);
    auto refused = NetHTTPRequest::requestWithURL(url(song));
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(refused, delegate));
    ::unsetenv("http_proxy");
    EXPECT_EQ(delegate->count("failed"), 1);
    ASSERT_TRUE(refused->error());
    // Reported as an internal error while building the request, with the proxy-information
    // message, and the proxy count stays at 1.
    EXPECT_EQ(refused->error()->code(), NetInternalErrorWhileBuildingRequestType);
    EXPECT_EQ(refused->error()->localizedDescription(), "Unable to obtain information on proxy servers needed for request");
    EXPECT_EQ(proxy.requests().size(), 1u);
}
