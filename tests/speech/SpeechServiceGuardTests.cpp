/*
 * Tests the guard in front of the local HTTP services. In one test, a forked process holds many
 * slow connections open while the speech and translation services must still answer each of the
 * application's requests that carries its credentials. The HttpServer must admit only requests
 * that have the secret header and exactly its own loopback Host. Its deadlines must end a head
 * that trickles in with a 408, and must give up a send that the peer never reads. The SoundStore
 * must stay within its byte bound. statusLineOf and SlowSender are the raw-socket helpers these
 * tests use.
 */
#include "LocalSpeechServiceSupport.h"

#include "browser/LocalTranslationService.h"

#include "speechservice/HttpServer.h"
#include "speechservice/LoopbackGuard.h"
#include "speechservice/SoundStore.h"

#include "peers/PeerSocket.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace speechservice;

namespace {

// Sends `request` and reads the answer's status line; "" when the server closed first.
std::string statusLineOf(int port, const std::string& request)
{
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a string.
    int fd = peers::connectLoopback("127.0.0.1", port);
    EXPECT_GE(fd, 0);
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[512];
    pollfd readable { fd, POLLIN, 0 };
    // Reads until the first CRLF arrives, the peer closes, or a single poll waits 5000 ms with
    // nothing to read; the limit applies to each wait, not to the whole read.
    while (answer.find("\r\n") == std::string::npos && ::poll(&readable, 1, 5000) > 0) {
        ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        answer.append(buffer, std::size_t(count));
    }
    ::close(fd);
    // With no CRLF, find gives npos and substr returns all that was read: "" when nothing came.
    return answer.substr(0, answer.find("\r\n"));
}

// Another local process, without the secret, that keeps `count` connections to the port
// open and sends their heads a byte a second, opening a new one for each the service
// ends. It tells through a pipe once all are open, and runs until it is killed.
class SlowSender {
public:
    // The pipe lets the parent block until the child has made its first pass over every slot; if
    // pipe fails, m_pid stays -1 and ready() is false.
    SlowSender(int port, int count)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        // run never returns, so the child never reaches the parent's code below.
        if (m_pid == 0) {
            ::close(ready[0]);
            run(port, count, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent closed its write end first, so if the child dies before writing, read returns
        // 0 and ready() is false instead of the parent hanging.
        m_ready = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    // SIGKILL ends the child, and the kernel closes its connections; waitpid reaps it so that no
    // zombie is left behind.
    ~SlowSender()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }

private:
    // In the child: system calls only.
    [[noreturn]] static void run(int port, int count, int ready)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The X-Padding field never gets its line end, so the server never sees the head finish.
        static constexpr char kHead[] = "POST /47c2d9a0e13b58.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
        // The arrays hold at most 64 connections, so a larger count is cut to 64.
        constexpr int kMost = 64;
        int fds[kMost];
        std::size_t sent[kMost];
        count = count < kMost ? count : kMost;
        for (int i = 0; i < count; ++i)
            fds[i] = -1;
        // told is false only on the first pass; readiness is signalled after that pass even if
        // some connects failed.
        for (bool told = false;; told = true) {
            for (int i = 0; i < count; ++i) {
                pollfd ended { fds[i], POLLIN, 0 };
                // A readable socket here means the server sent something or closed it; either way
                // the slot is closed and reopened in the same pass.
                if (fds[i] >= 0 && ::poll(&ended, 1, 0) > 0) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
                // A new or reopened connection starts again from the first byte of the head.
                if (fds[i] < 0) {
                    fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
                    sent[i] = 0;
                    if (::connect(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                        ::close(fds[i]);
                        fds[i] = -1;
                        // A refused connect leaves the slot at -1, to be tried again on the next
                        // pass.
                        continue;
                    }
                }
                // sizeof kHead - 1 leaves out the terminating NUL; after the head, 'x' is sent
                // forever.
                const char byte = sent[i] < sizeof kHead - 1 ? kHead[sent[i]] : 'x';
                // Only bytes that the socket accepted advance the position in the head.
                if (::send(fds[i], &byte, 1, MSG_NOSIGNAL) == 1)
                    ++sent[i];
            }
            if (!told)
                (void)!::write(ready, "r", 1);
            // One pass per second, so each connection gets one byte a second.
            timespec second { 1, 0 };
            ::nanosleep(&second, nullptr);
        }
    }

    pid_t m_pid { -1 };
    bool m_ready { false };
};

}

// Another local process that fills a service with slow connections takes only its own few
// slots: the application's requests, with the secret, are each still answered.
TEST(SpeechServiceGuard, AnotherProcesssSlowConnectionsLeaveTheApplicationItsSlots)
{
    speechtest::LocalServiceFixture speechFixture;
    const std::string speechHost = speechFixture.start();
    ASSERT_FALSE(speechHost.empty());
    // whenReady reports the endpoint through the callback; runUntil waits up to 30 for it to
    // arrive.
    std::optional<platform::Result<browser::TranslationEndpoint>> translation;
    browser::LocalTranslationService::shared().whenReady(
        [&](const platform::Result<browser::TranslationEndpoint>& endpoint) { translation = endpoint; });
    ASSERT_TRUE(testsupport::runUntil([&] { return translation.has_value(); }, 30));
    ASSERT_TRUE(translation->ok()) << translation->error().localizedDescription();
    const browser::TranslationEndpoint endpoint = translation->value();

    struct Service {
        const char* name;
        std::string host;
        std::function<int()> ask;
    };
    // Each entry pairs a "host:port" with a request that carries the application's credentials:
    // the framed connection-id message for speech, and a bearer header for translation.
    const Service services[] = {
        { "speech", speechHost,
            [&] {
                return speechtest::LocalServiceFixture::exchange(
                    "http://" + speechHost + "/47c2d9a0e13b58.html", "POST", "_9627500482794_QRV83_83b91c07fa462_")
                    .status;
            } },
        { "translation", endpoint.base.substr(endpoint.base.find("://") + 3),
            [&] {
                platform::net::URLRequest request(*platform::net::URL::parse(endpoint.base + "/languages"));
                request.setValueForHTTPHeaderField("Bearer " + endpoint.bearer, "Authorization");
                request.setTimeoutInterval(30);
                auto result = platform::net::URLConnection::sendSynchronousRequest(request);
                // 0 stands for no response at all, which no HTTP status can be.
                return result.response ? result.response->statusCode() : 0;
            } },
    };
    for (const auto& service : services) {
        SCOPED_TRACE(service.name);
        // Asks for half again as many slow connections as HttpServer::kMaxConnections; SlowSender
        // caps the number at 64.
        SlowSender slow(std::stoi(service.host.substr(service.host.find(':') + 1)), 3 * int(HttpServer::kMaxConnections) / 2);
        ASSERT_TRUE(slow.ready());
        int busy = 0;
        // 30 requests, one after another, must each get 200; 503s are also counted apart, so a
        // refusal is told from other failures.
        for (int i = 0; i < 30; ++i) {
            const int status = service.ask();
            EXPECT_EQ(status, 200);
            busy += status == 503;
        }
        EXPECT_EQ(busy, 0);
    }
    // The translation service is shared, so it is stopped here rather than left running after the
    // test.
    browser::LocalTranslationService::shared().stop();
}

TEST(SpeechServiceGuard, OnlyTheSecretAndTheServicesOwnAddressAreAdmitted)
{
    // Each call gives a new secret; the trailer-token string must not pass the secret-form check.
    const std::string secret = LoopbackGuard::freshSecret();
    ASSERT_TRUE(LoopbackGuard::isSecretForm(secret));
    EXPECT_NE(secret, LoopbackGuard::freshSecret());
    EXPECT_FALSE(LoopbackGuard::isSecretForm("83b91c07fa462"));

    std::atomic<int> handled { 0 };
    // The handler counts the requests that get through; the guard answers all the others itself.
    HttpServer server([&](const HttpRequest&, HttpResponder& responder) {
        ++handled;
        responder.send(200, "text/plain", "ok");
    });
    server.requireSecret(secret);
    auto port = server.start();
    ASSERT_TRUE(port.ok());
    const std::string own = "127.0.0.1:" + std::to_string(port.value());
    const std::string secretField = std::string(LoopbackGuard::kSecretHeader) + ": " + secret + "\r\n";
    struct Case {
        const char* name;
        std::string fields;
        const char* status;
    };
    // Only the first case reaches the handler. A same-length wrong secret shows that content is
    // compared, not just length. Another name, "localhost" or a missing Host gets 403 even with
    // the right port. Two Host fields get 400 in either order.
    const Case cases[] = {
        { "secret and own address", "Host: " + own + "\r\n" + secretField, "HTTP/1.1 200 OK" },
        { "no secret", "Host: " + own + "\r\n", "HTTP/1.1 403 Forbidden" },
        { "a wrong secret of the same length",
            "Host: " + own + "\r\n" + std::string(LoopbackGuard::kSecretHeader) + ": " + std::string(secret.size(), 'a') + "\r\n",
            "HTTP/1.1 403 Forbidden" },
        { "a rebound name", "Host: attacker.example:" + std::to_string(port.value()) + "\r\n" + secretField, "HTTP/1.1 403 Forbidden" },
        { "localhost", "Host: localhost:" + std::to_string(port.value()) + "\r\n" + secretField, "HTTP/1.1 403 Forbidden" },
        { "no Host", secretField, "HTTP/1.1 403 Forbidden" },
        { "a foreign Host after the own one", "Host: " + own + "\r\nHost: attacker.example\r\n" + secretField, "HTTP/1.1 400 Bad Request" },
        { "the own Host after a foreign one", "Host: attacker.example\r\nHost: " + own + "\r\n" + secretField, "HTTP/1.1 400 Bad Request" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(statusLineOf(port.value(), "POST /page HTTP/1.1\r\n" + c.fields + "Content-Length: 2\r\n\r\nhi"), c.status) << c.name;
    // Exactly one handled request confirms that every refused case was answered before the
    // handler.
    EXPECT_EQ(handled, 1);
}

TEST(SpeechServiceGuard, ASlowSenderAndAReaderThatNeverReadsLoseTheirConnection)
{
    std::atomic<int> sendsFailed { 0 };
    // The 32 MiB body far exceeds what the socket buffers hold, so the send blocks unless the peer
    // reads.
    HttpServer server([&](const HttpRequest&, HttpResponder& responder) {
        // Far more than the socket buffers hold.
        if (!responder.send(200, "application/octet-stream", std::string(32 * 1024 * 1024, 'x')))
            ++sendsFailed;
    });
    // All three deadlines are set to 300 ms, so whichever one applies ends the connection quickly.
    server.setDeadlines({ std::chrono::milliseconds(300), std::chrono::milliseconds(300), std::chrono::milliseconds(300) });
    auto port = server.start();
    ASSERT_TRUE(port.ok());

    // A byte every 50 ms keeps each read short, and the head never ends: only a deadline for
    // the request as a whole answers it (the 20 s bound is for a failing run only).
    int slow = peers::connectLoopback("127.0.0.1", port.value());
    const std::string head = "GET / HTTP/1.1\r\nHost: x\r\n";
    const std::string padding = "X-Pad: 0\r\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string answer;
    // One byte is sent per wait of up to 50 ms; the loop stops once any answer bytes arrive, the
    // server closes, or 20 s pass.
    for (std::size_t sent = 0; answer.empty() && std::chrono::steady_clock::now() < giveUp; ++sent) {
        // After the head, the padding line repeats: sent = head.size() + 12 gives padding[12 %
        // 10], which is 'P'.
        const char c = sent < head.size() ? head[sent] : padding[(sent - head.size()) % padding.size()];
        (void)!::send(slow, &c, 1, MSG_NOSIGNAL);
        pollfd readable { slow, POLLIN, 0 };
        if (::poll(&readable, 1, 50) > 0) {
            char buffer[256];
            ssize_t count = ::recv(slow, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            answer.append(buffer, std::size_t(count));
        }
    }
    ::close(slow);
    // A 408 status line shows that the request-wide deadline, not a per-read timeout, ended the
    // trickle.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 408")) << answer;

    // A reader that asks and then never reads: the send gives up.
    int stuck = peers::connectLoopback("127.0.0.1", port.value());
    // A complete request, so the handler runs and starts its large send to a socket that is never
    // read.
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    (void)!::send(stuck, request.data(), request.size(), MSG_NOSIGNAL);
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms for up to 30 s for the handler's send to report failure.
    while (sendsFailed == 0 && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(stuck);
    // The trickling connection never reached the handler, so only the stuck reader's send can have
    // failed.
    EXPECT_EQ(sendsFailed, 1);
}

TEST(SpeechServiceSounds, ARefusedSoundKeepsNoSlotAndTheFolderKeepsItsBound)
{
    const std::string folder = platform::Folders::temporary() + "/bounded-sounds";
    (void)platform::FileManager::createDirectory(folder, platform::Intermediates::Create);
    // The third argument is the folder's byte bound: three 400-byte sounds make 1200, which is
    // over 1000.
    SoundStore store(folder, Sound::Clock::now, 1000);

    // A sound that is created and then discarded leaves no count and no file behind.
    auto refused = store.create();
    ASSERT_TRUE(refused);
    store.discard(refused);
    EXPECT_EQ(store.count(), 0u);
    EXPECT_FALSE(platform::FileManager::fileExists(refused->path()));

    // Three finished sounds of 400 bytes: the third makes the oldest idle one go.
    std::vector<std::shared_ptr<Sound>> sounds;
    for (int i = 0; i < 3; ++i) {
        auto sound = store.create();
        ASSERT_TRUE(sound) << i;
        ASSERT_TRUE(sound->append(std::string(400, 'x')));
        sound->finish(true);
        sounds.push_back(sound);
    }
    // Creating a fourth sound removes the oldest idle one, which brings the three finished sounds
    // from 1200 down to 800 bytes.
    auto fourth = store.create();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(store.find(sounds[0]->identifier()), nullptr) << "the oldest goes first";
    EXPECT_EQ(store.find(sounds[1]->identifier()), sounds[1]);
    EXPECT_EQ(store.find(sounds[2]->identifier()), sounds[2]);
    EXPECT_FALSE(platform::FileManager::fileExists(sounds[0]->path()));

    // Sounds in use are never removed to make room: then there is none.
    sounds[2]->listenerStarted();
    ASSERT_TRUE(fourth->append(std::string(700, 'y')));
    EXPECT_EQ(store.create(), nullptr);
    EXPECT_EQ(store.find(sounds[1]->identifier()), nullptr) << "what was idle went first";
    // Ends the listen with true, so the sound is no longer in use when the store goes away.
    sounds[2]->listenerEnded(true, Sound::Clock::now());
}
