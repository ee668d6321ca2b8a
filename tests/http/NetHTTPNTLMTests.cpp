/*
 * Runs NTLM logins end to end against an origin and a proxy that perform real handshakes through
 * peers::NtlmAcceptor. NtlmOrigin keeps one acceptor per recorded connection number, so the
 * client's negotiate and authenticate messages only succeed when both travel on the same
 * connection. A connection that has passed is served with no further headers. The tests cover
 * where the domain is taken from, how a rejected credential is retried, reuse of a session login
 * on kept-alive and fresh connections, the dialog's domain field, and proxy handshakes for plain
 * and TLS-tunnelled targets.
 */
#include "HttpTestSupport.h"

#include "httpui/NetAuthenticationDialog.h"
#include "peers/NtlmAcceptor.h"
#include "peers/ProxyServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/Settings.h"
#include "platform/net/TLSSettings.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace httptest;
using peers::Answer;
using peers::NtlmAcceptor;
using peers::OriginServer;
using peers::RecordedRequest;

namespace {

// User, domain and password that every acceptor here checks, for both the origin and the proxy.
const peers::NtlmAccount kAccount { "alice", "TELLORA", "Sesame 0pen" };

// An origin that wants NTLM: each connection runs its own handshake and, once it
// succeeded, is served.
class NtlmOrigin {
public:
    explicit NtlmOrigin(OriginServer& server)
    {
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
    }

    // Takes the same mutex as answer(), so the count read by the test never races with the handler
    // updating it.
    int acceptedHandshakes() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }

private:
    Answer answer(const RecordedRequest& request)
    {
        std::lock_guard lock(m_mutex);
        // The first request on a connection gets a fresh acceptor; later requests on that
        // connection reuse it and continue its handshake.
        auto [entry, added] = m_connections.try_emplace(request.connection, kAccount);
        auto& connection = entry->second;
        // An accepted connection is served without looking at Authorization again.
        if (connection.accepted)
            return Answer::text("ntlm ok");
        // Starts as a bare "NTLM" challenge; take() may replace it with the server's challenge
        // message, which then goes back in the 401.
        std::string challenge = "NTLM";
        auto given = request.header("Authorization");
        // A missing Authorization header counts as Rejected, so the client gets the bare challenge
        // that opens the handshake.
        auto step = given ? connection.acceptor.take(*given, challenge) : NtlmAcceptor::Step::Rejected;
        if (step == NtlmAcceptor::Step::Accepted) {
            connection.accepted = true;
            ++m_accepted;
            return Answer::text("ntlm ok");
        }
        // A message the acceptor cannot parse is answered with 400 instead of a new challenge.
        if (step == NtlmAcceptor::Step::Malformed)
            return Answer::statusOnly(400, "bad NTLM message");
        return Answer::statusOnly(401, "NTLM needed").header("WWW-Authenticate", challenge);
    }

    struct Connection {
        explicit Connection(peers::NtlmAccount account) : acceptor(std::move(account)) { }
        NtlmAcceptor acceptor;
        bool accepted { false };
    };
    mutable std::mutex m_mutex;
    // Keyed by the connection number the server records, one handshake state per connection.
    std::map<int, Connection> m_connections;
    int m_accepted { 0 };
};

class NetHTTPNTLMTest : public HTTPClientTest { };

}

TEST_F(NetHTTPNTLMTest, ServerHandshakeRunsOnOneConnectionWithTheDomainFromItsFieldOrTheUserName)
{
    struct Case {
        const char* name;
        std::optional<std::string> username;
        std::optional<std::string> domain;
        std::string password;
        bool accepted;
    };
    const Case cases[] = {
        { "domain field", "alice", "TELLORA", kAccount.password, true },
        { "domain before a backslash", "TELLORA\\alice", std::nullopt, kAccount.password, true },
        { "no domain at all", "alice", std::nullopt, kAccount.password, false },
        { "wrong password", "alice", "TELLORA", "open sesame", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        OriginServer server;
        NtlmOrigin origin(server);
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/report")));
        request->setUsername(c.username);
        request->setPassword(c.password);
        request->setDomain(c.domain);
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        EXPECT_EQ(request->authenticationScheme(), NetAuthenticationScheme::NTLM);
        if (c.accepted) {
            EXPECT_EQ(delegate->count("finished"), 1);
            EXPECT_EQ(request->responseString(), "ntlm ok");
            EXPECT_EQ(origin.acceptedHandshakes(), 1);
            // The bare challenge, then negotiate and authenticate on one connection.
            auto seen = server.requests();
            // Three requests: the bare one that draws the challenge, then negotiate and
            // authenticate as consecutive requests on one connection.
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_FALSE(seen[0].header("Authorization"));
            EXPECT_EQ(seen[1].connection, seen[2].connection);
            EXPECT_EQ(seen[2].indexOnConnection, seen[1].indexOnConnection + 1);
        } else {
            // A credential turned down is tried once more, then the request gives up.
            EXPECT_EQ(delegate->errorCode, NetAuthenticationErrorType);
            // Two attempts after the first challenge. The five requests are 1 bare + 2 attempts ×
            // (negotiate + authenticate).
            EXPECT_EQ(request->authenticationRetryCount(), 2);
            EXPECT_EQ(server.requestCount(), 5u);
        }
    }
}

TEST_F(NetHTTPNTLMTest, SessionLoginIsReusedAndTheDialogAsksForTheDomain)
{
    OriginServer server;
    NtlmOrigin origin(server);
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/report")));
    request->setShouldPresentAuthenticationDialog(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    request->startAsynchronous();
    ASSERT_TRUE(nettest::runUntil([] { return NetAuthenticationDialog::currentDialog() != nullptr; }));
    auto dialog = NetAuthenticationDialog::currentDialog();
    // NTLM adds a second section, and its footer differs from Basic's "sent in the clear".
    EXPECT_EQ(dialog->numberOfSections(), 2);
    EXPECT_EQ(dialog->titleForFooterInSection(1), "Password will be sent securely.");
    ASSERT_TRUE(dialog->domainField());
    EXPECT_EQ(dialog->domainField()->placeholder(), "Domain");
    dialog->usernameField()->setText("alice");
    dialog->passwordField()->setText(kAccount.password);
    // Typed in lower case, yet the login below succeeds against kAccount's upper-case domain.
    dialog->domainField()->setText("tellora");
    dialog->loginWithCredentialsFromDialog();
    ASSERT_TRUE(nettest::runUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(request->responseString(), "ntlm ok");
    ASSERT_EQ(NetHTTPRequest::sessionCredentialsStore().size(), 1u);

    // Later requests need no challenge: on the authenticated connection, and on a new one,
    // where the handshake starts with the first message.
    for (bool persistent : { true, false }) {
        std::size_t before = server.requestCount();
        auto again = NetHTTPRequest::requestWithURL(url(server.url("/report")));
        again->setShouldAttemptPersistentConnection(persistent);
        ASSERT_TRUE(run(again, std::make_shared<RecordingDelegate>()));
        EXPECT_EQ(again->responseString(), "ntlm ok");
        // No retries either way: the stored login works without a challenge.
        EXPECT_EQ(again->authenticationRetryCount(), 0);
        auto seen = server.requests();
        ASSERT_GT(seen.size(), before);
        if (!persistent) {
            EXPECT_EQ(seen[before].header("Authorization").value_or("").rfind("NTLM ", 0), 0u);
        }
    }
    // Two handshakes: the dialog's login and the one on the non-persistent connection. The
    // persistent request needed none.
    EXPECT_EQ(origin.acceptedHandshakes(), 2);
}

TEST_F(NetHTTPNTLMTest, ProxyHandshakeCarriesPlainAndTunnelledRequests)
{
    const auto& certificates = peers::TestCertificates::shared();
    OriginServer plain;
    // The secure origin serves a localhost certificate from the test authority, so the client can
    // only verify it once the extra CA file below is set.
    OriginServer secure({ certificates.localhost() });
    plain.route("/song.mp3", Answer::text("sound"));
    secure.route("/song.mp3", Answer::text("secure sound"));
    platform::Settings::set(platform::net::kExtraCAFileSetting, certificates.authorityFile());
    // This proxy demands NTLM with kAccount and has no Basic pair.
    peers::ProxyServer proxy(peers::ProxyServer::Options { std::nullopt, kAccount });

    const std::pair<std::string, std::string> cases[] = {
        { plain.url("/song.mp3"), "sound" },
        { secure.url("/song.mp3"), "secure sound" },
    };
    for (const auto& [address, body] : cases) {
        SCOPED_TRACE(address);
        reset();
        auto request = NetHTTPRequest::requestWithURL(url(address));
        request->setProxyHost(std::string("127.0.0.1"));
        request->setProxyPort(proxy.port());
        request->setProxyUsername(std::string("TELLORA\\alice"));
        request->setProxyPassword(kAccount.password);
        auto delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(request, delegate));
        EXPECT_EQ(delegate->count("finished"), 1) << delegate->errorText;
        EXPECT_EQ(request->responseString(), body);
        EXPECT_EQ(request->proxyAuthenticationScheme(), NetAuthenticationScheme::NTLM);
        // Each case should leave exactly one proxy login in the session store.
        EXPECT_EQ(NetHTTPRequest::sessionProxyCredentialsStore().size(), 1u);
    }

    // Without credentials and without the dialog the proxy's challenge fails the request.
    reset();
    auto unanswered = NetHTTPRequest::requestWithURL(url(plain.url("/song.mp3")));
    unanswered->setProxyHost(std::string("127.0.0.1"));
    unanswered->setProxyPort(proxy.port());
    unanswered->setShouldPresentProxyAuthenticationDialog(false);
    auto failing = std::make_shared<RecordingDelegate>();
    ASSERT_TRUE(run(unanswered, failing));
    EXPECT_EQ(failing->errorCode, NetAuthenticationErrorType);
    // Removes the CA setting so later tests do not trust the test authority.
    platform::Settings::remove(platform::net::kExtraCAFileSetting);
}
