/*
 * Exercises the client's HTTP authentication, from parsing WWW-Authenticate fields through to
 * whole logins against a local OriginServer. The unit tests cover challenge parsing, scheme
 * choice, the Digest response hash and the base64 encoder. The fixture tests each drive a
 * NetHTTPRequest through run() with a RecordingDelegate. Each then checks the requests the server
 * recorded, the error code the delegate received, and the session store, keychain and dialog state
 * left behind. serveBasic gives most of these tests a server that accepts a single Basic pair, so
 * any request that does not send that exact pair gets a 401 with the realm "Members".
 */
#include "HttpTestSupport.h"

#include "http/NetHTTPAuthentication.h"
#include "httpui/NetAuthenticationDialog.h"
#include "peers/OriginServer.h"
#include "peers/ProxyServer.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <set>

using namespace httptest;
using peers::Answer;
using peers::OriginServer;
using peers::RecordedRequest;

namespace {

class NetHTTPAuthenticationTest : public HTTPClientTest { };

// Builds the exact Authorization value a Basic login should carry: "user:password" encoded with
// the client's own base64 encoder and prefixed by "Basic ". The server compares against it as a
// whole string, so any difference in encoding or spacing counts as a failed login.
std::string basic(const std::string& user, const std::string& password)
{
    std::string pair = user + ":" + password;
    return "Basic " + NetHTTPRequest::base64forData(platform::Data(pair.begin(), pair.end()));
}

// Answers 200 to "alice"/"secret" (Basic), 401 with a Basic challenge otherwise.
void serveBasic(OriginServer& server)
{
    // Any header other than the one accepted pair, including a missing one or another scheme, is
    // answered with a challenge. That challenge's realm, "Members", is what later tests read back
    // as authenticationRealm and use as the keychain realm.
    server.setHandler([](const RecordedRequest& request) {
        if (request.header("Authorization") == basic("alice", "secret"))
            return Answer::text("welcome");
        return Answer::basicChallenge("Members");
    });
}

}

TEST(NetHTTPAuthenticationUnit, ChallengesAndAnswersAreReadAndWrittenByTheRules)
{
    platform::net::HTTPHeaders headers;
    // The realm's quoted value holds a comma and escaped quotes. The parser must keep it as one
    // value and strip the backslashes, giving Simple, "quoted".
    headers.add("WWW-Authenticate", "Basic realm=\"Simple, \\\"quoted\\\"\"");
    // One field carries two challenges. NTLM has no parameters, and the comma inside Digest's
    // quoted qop must not start a new challenge.
    headers.add("WWW-Authenticate", "NTLM, Digest realm=\"d@x\", nonce=\"abc\", qop=\"auth,auth-int\", opaque=\"o\", algorithm=MD5");
    auto challenges = NetHTTPAuthentication::parseChallenges(headers, false);
    // Three challenges in all: one from the first field and two from the second.
    ASSERT_EQ(challenges.size(), 3u);
    EXPECT_EQ(challenges[0].scheme, "Basic");
    EXPECT_EQ(challenges[0].parameters["realm"], "Simple, \"quoted\"");
    EXPECT_EQ(challenges[1].scheme, "NTLM");
    // Index 2 is the Digest challenge, whose quoted qop keeps its inner comma.
    EXPECT_EQ(challenges[2].parameters["qop"], "auth,auth-int");
    EXPECT_EQ(challenges[2].parameters["opaque"], "o");

    // Digest wins over NTLM, NTLM over Basic; NTLM needs a domain and has no realm.
    EXPECT_EQ(NetHTTPAuthentication::fromResponse(401, headers)->scheme(), "Digest");
    // Basic and NTLM offered together, with no Digest, to check the NTLM-over-Basic half of the
    // ranking.
    platform::net::HTTPHeaders ntlm;
    ntlm.add("WWW-Authenticate", "Basic realm=\"r\"");
    ntlm.add("WWW-Authenticate", "NTLM");
    auto ntlmAuthentication = NetHTTPAuthentication::fromResponse(401, ntlm);
    ASSERT_TRUE(ntlmAuthentication);
    EXPECT_EQ(ntlmAuthentication->scheme(), "NTLM");
    EXPECT_TRUE(ntlmAuthentication->requiresAccountDomain());
    // NTLM challenges carry no realm parameter, so realm() comes back as the empty string.
    EXPECT_EQ(ntlmAuthentication->realm(), "");
    platform::net::HTTPHeaders negotiateOnly;
    negotiateOnly.add("WWW-Authenticate", "Negotiate");
    // Negotiate is the only scheme offered and is not one the client answers, so fromResponse
    // returns nothing.
    EXPECT_FALSE(NetHTTPAuthentication::fromResponse(401, negotiateOnly));

    // The published example of RFC 2617 section 3.5.
    EXPECT_EQ(NetHTTPAuthentication::digestResponse("Mufasa:testrealm@host.com:Circle Of Life", "GET", "/dir/index.html",
                  "dcd98b7102dd2f0e8b11d0f600bfb0c093", std::string("auth"), "00000001", "0a4f113b", false),
        "6629fae49393a05397450978507c4ef1");

    // Covers every padding case: 1 input byte gives two '=', 2 bytes give one, 3 or 6 give none,
    // and empty input gives empty output.
    const std::pair<std::string, std::string> base64[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : base64)
        EXPECT_EQ(NetHTTPRequest::base64forData(platform::Data(plain.begin(), plain.end())), encoded);
}

// Each field as servers send it, and the challenges read from it: scheme, then the
// parameters as "name=value" pairs in name order.
TEST(NetHTTPAuthenticationUnit, ChallengeFieldsOfEveryShapeAreSplitIntoSchemesAndParameters)
{
    // Each case pairs a raw header value with the challenges expected from it, each rendered as
    // one string.
    struct Case {
        const char* field;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // A token68 answer belongs to its scheme, padding and all, and is no parameter.
        { "NTLM TlRMTVNTUAACAAAADAAMADgAAAA==", { "NTLM" } },
        { "Negotiate a1b2/c+d==, Basic realm=\"r\"", { "Negotiate", "Basic realm=r" } },
        // Unquoted values end at a comma or a space; names are lower-cased.
        { "Digest Realm=plain,NONCE=n1 , qop=auth", { "Digest nonce=n1 qop=auth realm=plain" } },
        // Escapes inside quotes, and a quote the server never closed.
        { "Basic realm=\"a\\\\b\\\"c\"", { "Basic realm=a\\b\"c" } },
        { "Basic realm=\"open", { "Basic realm=open" } },
        // Empty entries between challenges are stepped over.
        { " , ,Basic realm=\"x\",, Digest nonce=\"y\"", { "Basic realm=x", "Digest nonce=y" } },
        { "", {} },
    };
    for (const auto& [field, expected] : cases) {
        platform::net::HTTPHeaders headers;
        headers.add("WWW-Authenticate", field);
        std::vector<std::string> read;
        // Every challenge is flattened to "scheme name=value ..." so a whole field can be compared
        // with one vector equality. In the Digest case the expected order is nonce, qop, realm,
        // which is name order, not the order in the field.
        for (const auto& challenge : NetHTTPAuthentication::parseChallenges(headers, false)) {
            std::string line = challenge.scheme;
            for (const auto& [name, value] : challenge.parameters)
                line.append(" ").append(name).append("=").append(value);
            read.push_back(line);
        }
        // The field is streamed into the failure message so a mismatch shows which case failed.
        EXPECT_EQ(read, expected) << field;
    }
}
// The first request has credentials but sends none until challenged. That makes exactly two server
// requests: the bare one, then the retry with Basic.
TEST_F(NetHTTPAuthenticationTest, BasicLoginIsStoredForTheSessionAndSentAheadNextTime)
{
    OriginServer server;
    serveBasic(server);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/private")));
    request->setUsername(std::string("alice"));
    request->setPassword(std::string("secret"));
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(request->responseString(), "welcome");
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(server.requests()[0].header("Authorization"));
    EXPECT_EQ(request->authenticationRealm(), "Members");
    // The successful login leaves exactly one entry in the session store.
    ASSERT_EQ(NetHTTPRequest::sessionCredentialsStore().size(), 1u);

    // This request has no credentials of its own. The server's third request (index 2) already
    // carries the stored pair, and the count stays at 3, so no 401 round trip happened.
    auto again = NetHTTPRequest::requestWithURL(url(server.url("/private")));
    ASSERT_TRUE(run(again, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(again->responseString(), "welcome");
    EXPECT_EQ(server.requests()[2].header("Authorization"), basic("alice", "secret"));
    EXPECT_EQ(server.requestCount(), 3u);

    // A request with other credentials of its own does not take the stored ones.
    auto other = NetHTTPRequest::requestWithURL(url(server.url("/private")));
    other->setUsername(std::string("mallory"));
    other->setPassword(std::string("guess"));
    auto delegate = std::make_shared<RecordingDelegate>();
    // The run completes, but the delegate sees an authentication error, because the request's own
    // wrong pair is used instead of the stored one.
    ASSERT_TRUE(run(other, delegate));
    EXPECT_EQ(delegate->errorCode, NetAuthenticationErrorType);

    NetHTTPRequest::clearSession();
    EXPECT_TRUE(NetHTTPRequest::sessionCredentialsStore().empty());
}

// Runs once with no password and once with a wrong one. Both must end with the authentication
// error code and text, and neither may put the password into any log line.
TEST_F(NetHTTPAuthenticationTest, MissingOrRejectedCredentialsFailWithCode3AndNeverReachTheLog)
{
    OriginServer server;
    serveBasic(server);
    std::vector<std::string> lines;
    // Captures every log line for the loop's duration. The sink is reset before the lines are
    // inspected.
    platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    for (const std::optional<std::string>& password : { std::optional<std::string>(), std::optional<std::string>("wrong-password") }) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/private")));
        request->setUsername(std::string("alice"));
        request->setPassword(password);
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        EXPECT_EQ(delegate->errorCode, NetAuthenticationErrorType);
        EXPECT_EQ(delegate->errorText, "Authentication needed");
    }
    platform::setLogSink({});
    for (const auto& line : lines)
        EXPECT_EQ(line.find("wrong-password"), std::string::npos) << line;
    // Failed logins must add nothing to the session store.
    EXPECT_TRUE(NetHTTPRequest::sessionCredentialsStore().empty());
}

TEST_F(NetHTTPAuthenticationTest, DigestChallengeIsAnsweredFromTheURLsCredentials)
{
    OriginServer server;
    // Only a Digest answer computed from "bob" and "p@ss word" is accepted; anything else gets a
    // Digest challenge with realm "vault".
    server.setHandler([](const RecordedRequest& request) {
        if (request.header("Authorization") && peers::digestAuthorizationMatches(request, "bob", "p@ss word"))
            return Answer::text("digest ok");
        return Answer::digestChallenge("vault", "n0nce");
    });
    std::string address = server.url("/vault?x=1");
    // Inserts percent-encoded userinfo right after "//". %40 is '@' and %20 is a space, so the
    // digest only matches if the client decodes the userinfo before hashing.
    address.replace(address.find("//") + 2, 0, "bob:p%40ss%20word@");
    auto request = NetHTTPRequest::requestWithURL(url(address));
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(request->responseString(), "digest ok");
    EXPECT_EQ(request->authenticationScheme(), "Digest");
}

TEST_F(NetHTTPAuthenticationTest, DelegateIsAskedAndAnswersWithCredentials)
{
    OriginServer server;
    serveBasic(server);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/private")));
    auto delegate = std::make_shared<RecordingDelegate>();
    // The callback runs on the main thread. It supplies the pair and then asks the request to
    // retry; without retryUsingSuppliedCredentials the request would not go on.
    delegate->onAuthentication = [](NetHTTPRequest& asked) {
        EXPECT_TRUE(platform::RunLoop::isMainThread());
        asked.setUsername(std::string("alice"));
        asked.setPassword(std::string("secret"));
        asked.retryUsingSuppliedCredentials();
    };
    ASSERT_TRUE(run(request, delegate));
    // The delegate is asked exactly once: the retry with its pair succeeds, so there is no second
    // challenge.
    EXPECT_EQ(delegate->count("authentication"), 1);
    EXPECT_EQ(request->responseString(), "welcome");

    auto refused = NetHTTPRequest::requestWithURL(url(server.url("/private")));
    // Clears the login stored by the first request so the refused request is challenged and its
    // delegate is asked.
    NetHTTPRequest::clearSession();
    auto refusing = std::make_shared<RecordingDelegate>();
    // Cancelling instead of supplying credentials ends the request with the authentication error.
    refusing->onAuthentication = [](NetHTTPRequest& asked) { asked.cancelAuthentication(); };
    ASSERT_TRUE(run(refused, refusing));
    EXPECT_EQ(refusing->errorCode, NetAuthenticationErrorType);
}

TEST_F(NetHTTPAuthenticationTest, KeychainCredentialsAreUsedAndSavedOnlyWhenAsked)
{
    OriginServer server;
    serveBasic(server);
    auto address = url(server.url("/private"));
    // Stores the pair under the host, port, protocol and realm the challenge will carry. "Members"
    // must match serveBasic's realm for the lookup to hit.
    NetHTTPRequest::saveCredentials_forHost_port_protocol_realm(
        { "alice", "secret", std::nullopt }, "127.0.0.1", server.port(), "http", std::string("Members"));

    // Keychain persistence is off by default here, so the saved entry is ignored and the challenge
    // goes unanswered.
    auto withoutKeychain = NetHTTPRequest::requestWithURL(address);
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(withoutKeychain, delegate));
    EXPECT_EQ(delegate->errorCode, NetAuthenticationErrorType);

    auto withKeychain = NetHTTPRequest::requestWithURL(address);
    withKeychain->setUseKeychainPersistence(true);
    ASSERT_TRUE(run(withKeychain, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(withKeychain->responseString(), "welcome");

    // A login that worked is saved to the keychain for the next run.
    NetHTTPRequest::removeCredentialsForHost_port_protocol_realm("127.0.0.1", server.port(), "http", std::string("Members"));
    NetHTTPRequest::clearSession();
    auto saving = NetHTTPRequest::requestWithURL(address);
    saving->setUseKeychainPersistence(true);
    saving->setUsername(std::string("alice"));
    saving->setPassword(std::string("secret"));
    ASSERT_TRUE(run(saving, std::make_shared<RecordingDelegate>()));
    // Looked up under the same four keys used to save, including realm "Members".
    auto saved = NetHTTPRequest::savedCredentialsForHost_port_protocol_realm("127.0.0.1", server.port(), "http", std::string("Members"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->username, "alice");
    EXPECT_EQ(saved->password, "secret");
}

TEST_F(NetHTTPAuthenticationTest, ProxyLoginIsSentAheadOnceItWorked)
{
    OriginServer origin;
    origin.route("/song.mp3", Answer::text("sound"));
    // The proxy demands the Basic pair proxyuser:proxypass; the second option is empty here.
    peers::ProxyServer proxy({ std::string("proxyuser:proxypass"), std::nullopt });

    auto unanswered = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    unanswered->setProxyHost(std::string("127.0.0.1"));
    unanswered->setProxyPort(proxy.port());
    // With no proxy credentials and the proxy dialog turned off, nothing can answer the proxy's
    // challenge.
    unanswered->setShouldPresentProxyAuthenticationDialog(false);
    auto failing = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(unanswered, failing));
    EXPECT_EQ(failing->errorCode, NetAuthenticationErrorType);

    auto request = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    request->setProxyHost(std::string("127.0.0.1"));
    request->setProxyPort(proxy.port());
    request->setProxyUsername(std::string("proxyuser"));
    request->setProxyPassword(std::string("proxypass"));
    ASSERT_TRUE(run(request, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(request->responseString(), "sound");
    // The working proxy login is kept in a store separate from the origin logins.
    EXPECT_EQ(NetHTTPRequest::sessionProxyCredentialsStore().size(), 1u);

    // The later request sets no proxy credentials. The proxy sees it exactly once, so the stored
    // login went out with the first attempt and no challenge round occurred.
    std::size_t before = proxy.requests().size();
    auto later = NetHTTPRequest::requestWithURL(url(origin.url("/song.mp3")));
    later->setProxyHost(std::string("127.0.0.1"));
    later->setProxyPort(proxy.port());
    ASSERT_TRUE(run(later, std::make_shared<RecordingDelegate>()));
    EXPECT_EQ(later->responseString(), "sound");
    EXPECT_EQ(proxy.requests().size(), before + 1);

    // The session's end leaves the proxy login in place.
    NetHTTPRequest::clearSession();
    // clearSession empties the origin store but, as checked here, leaves the proxy store's entry.
    EXPECT_EQ(NetHTTPRequest::sessionProxyCredentialsStore().size(), 1u);
}

TEST_F(NetHTTPAuthenticationTest, OneDialogAnswerServesEveryRequestWaitingForTheSameServer)
{
    OriginServer server;
    serveBasic(server);
    OriginServer otherServer;
    serveBasic(otherServer);
    std::vector<std::shared_ptr<NetHTTPRequest>> requests;
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    // Two requests go to one server and one to another, all started together and all allowed to
    // present the dialog.
    for (const auto& address : { server.url("/a"), server.url("/b"), otherServer.url("/c") }) {
        auto request = NetHTTPRequest::requestWithURL(url(address));
        request->setShouldPresentAuthenticationDialog(true);
        delegates.push_back(std::make_shared<RecordingDelegate>());
        request->setDelegate(delegates.back());
        request->startAsynchronous();
        requests.push_back(request);
    }
    // Waits until a dialog is up and two requests are listed as waiting, before inspecting the
    // first dialog's contents.
    ASSERT_TRUE(nettest::runUntil(
        [] { return NetAuthenticationDialog::currentDialog() && NetAuthenticationDialog::waitingRequests().size() == 2; }));
    auto dialog = NetAuthenticationDialog::currentDialog();
    EXPECT_EQ(dialog->numberOfSections(), 1);
    EXPECT_EQ(dialog->titleForHeaderInSection(0), "Members");
    // Basic sends the password in base64 only, hence this footer; the NTLM dialog states the
    // opposite.
    EXPECT_EQ(dialog->titleForFooterInSection(0), "Password will be sent in the clear.");
    EXPECT_EQ(dialog->navigationTitle(), "127.0.0.1");

    // Whichever server's challenge came first, its answer serves every request to it;
    // the other server gets a dialog of its own afterwards.
    std::multiset<std::size_t> served;
    std::shared_ptr<NetAuthenticationDialog> previous;
    for (int shown = 0; shown < 2; ++shown) {
        // Waits for a dialog different from the one already answered. On the second pass this is
        // the other server's own dialog.
        ASSERT_TRUE(nettest::runUntil([&] {
            auto current = NetAuthenticationDialog::currentDialog();
            return current && current != previous;
        }));
        auto current = NetAuthenticationDialog::currentDialog();
        // Recorded before logging in, while the dialog still lists the requests it will answer.
        served.insert(current->requestsRequiringTheseCredentials().size());
        current->usernameField()->setText("alice");
        current->passwordField()->setText("secret");
        current->loginWithCredentialsFromDialog();
        previous = current;
    }
    ASSERT_TRUE(nettest::runUntil(
        [&] { return std::all_of(delegates.begin(), delegates.end(), [](const auto& delegate) { return delegate->ended(); }); }));
    for (const auto& delegate : delegates)
        EXPECT_EQ(delegate->count("finished"), 1);
    // Every request finished exactly once, and the two dialogs together served all three.
    EXPECT_EQ(served, (std::multiset<std::size_t> { 1, 2 }));
    // Once both dialogs are answered, none is left showing and no request is left waiting.
    ASSERT_TRUE(nettest::runUntil([] { return !NetAuthenticationDialog::currentDialog(); }));
    EXPECT_TRUE(NetAuthenticationDialog::waitingRequests().empty());
}

// The dialog is the interface delegate's: with none installed there is nobody to ask, and
// the request ends as an unanswered challenge does.
TEST_F(NetHTTPAuthenticationTest, WithoutAnInterfaceDelegateADialogChallengeFailsWithCode3)
{
    OriginServer server;
    serveBasic(server);
    // Removes whatever interface delegate is installed, so no dialog can be shown even though the
    // request asks for one.
    NetHTTPRequest::setInterfaceDelegate(nullptr);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/private")));
    request->setShouldPresentAuthenticationDialog(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(request, delegate));
    // The last event the delegate saw is the failure, and no dialog was left behind.
    EXPECT_EQ(delegate->events.back(), "failed");
    EXPECT_EQ(delegate->errorCode, NetAuthenticationErrorType);
    EXPECT_FALSE(NetAuthenticationDialog::currentDialog());
}
