/*
 * Runs a proxy script in a separate helper process and collects its answer. evaluate starts a
 * HelperProcess over a socket pair and queues the URL, the host, the local address and the script
 * as framed messages. It then loops on nextMessage: each "resolve" request gets an "address" reply
 * through a cached resolveIPv4 call, and the first "result" or "error" ends the evaluation. One
 * Deadline bounds the whole exchange, look-ups included. The helper is killed on every return path
 * when the HelperProcess goes out of scope. Messages in both directions are a header line "name
 * length" followed by exactly that many body bytes.
 */
#include "platform/net/PACEvaluator.h"

#include "platform/foundation/Settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// The largest body accepted from the helper. takeMessage checks it per message, and nextMessage
// checks it, plus 64 bytes of header room, against the unread buffer.
constexpr std::size_t kMaxMessageBytes = 64 * 1024;

bool isExecutable(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// Only letters, digits, ".", "-" and "_" are passed on to getaddrinfo.
bool isLookupName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

// The end time is fixed at construction on the steady clock, so changes to the system time do not
// move it; remaining() goes negative once the deadline has passed.
class Deadline {
public:
    explicit Deadline(double seconds)
        : m_end(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
    {
    }
    double remaining() const { return std::chrono::duration<double>(m_end - Clock::now()).count(); }
    bool passed() const { return remaining() <= 0; }

private:
    Clock::time_point m_end;
};

// The helper process: killed and reaped when this goes.
class HelperProcess {
public:
    // SIGKILL followed by a blocking waitpid, retried on EINTR, leaves no helper running or
    // unreaped; m_pid stays 0 when spawning failed, so nothing is killed then.
    ~HelperProcess()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }

    Result<void> start(const std::string& path, const PACEvaluator::Limits& limits)
    {
        if (!isExecutable(path))
            return Error::withDescription("The proxy script helper is missing");
        int pair[2];
        // pair[0] stays in this process and is close-on-exec; pair[1] becomes the helper's stdin
        // and stdout through dup2, whose copies do not keep the close-on-exec flag.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return Error::withDescription("Unable to connect to the proxy script helper");
        m_socket = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string cpu = std::to_string(std::max(1, limits.cpuSeconds));
        std::string memory = std::to_string(limits.memoryBytes);
        char* argv[] = { const_cast<char*>(path.c_str()), const_cast<char*>("--cpu"), cpu.data(), const_cast<char*>("--memory"),
            memory.data(), nullptr };
        // An empty environment, so none of this process's variables reach the helper.
        char* environment[] = { nullptr };
        int spawned = ::posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environment);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (spawned != 0) {
            m_pid = 0;
            return Error::withDescription("Unable to start the proxy script helper");
        }
        ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
        return Ok {};
    }

    // Frames a message as "name length\n" followed by the body; for example, queue("host", "a.b")
    // appends "host 3\na.b". Nothing is sent until nextMessage polls for writing.
    void queue(const std::string& name, const std::string& body) { m_output += name + " " + std::to_string(body.size()) + "\n" + body; }

    // The helper's next message, or an error once it is gone or the deadline passed.
    Result<std::pair<std::string, std::string>> nextMessage(const Deadline& deadline)
    {
        for (;;) {
            if (auto message = takeMessage())
                return *message;
            if (m_malformed)
                return Error::withDescription("The proxy script helper sent something unreadable");
            double remaining = deadline.remaining();
            if (remaining <= 0)
                return Error::withDescription("The proxy script took too long");
            // Writing is polled only while output is pending, so queued replies go out during the
            // wait for the next request.
            pollfd poller { m_socket, static_cast<short>(POLLIN | (m_output.empty() ? 0 : POLLOUT)), 0 };
            // The added millisecond stops a remaining time under 1 ms from truncating to a zero
            // timeout and spinning: 0.0004 s becomes 0 + 1 = 1 ms.
            int ready = ::poll(&poller, 1, static_cast<int>(remaining * 1000) + 1);
            if (ready < 0 && errno != EINTR)
                return Error::withDescription("Unable to talk to the proxy script helper");
            if (ready <= 0)
                continue;
            if ((poller.revents & POLLOUT) && !m_output.empty()) {
                ssize_t sent = ::send(m_socket, m_output.data(), m_output.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    m_output.erase(0, static_cast<std::size_t>(sent));
                else if (sent < 0 && errno != EAGAIN && errno != EINTR)
                    return Error::withDescription("The proxy script helper stopped");
            }
            if (poller.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[16384];
                ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    return Error::withDescription("The proxy script helper stopped");
                if (got > 0)
                    m_input.append(buffer, static_cast<std::size_t>(got));
                // Bounds the buffer even while takeMessage has not yet found a complete message.
                if (m_input.size() > kMaxMessageBytes + 64)
                    return Error::withDescription("The proxy script helper sent too much");
            }
        }
    }

private:
    // Takes one whole message off the front of m_input, or nothing while it is incomplete. It sets
    // m_malformed, which nextMessage turns into an error, for any of these: over 64 bytes buffered
    // with no newline, no space before the newline, a length that is not 1 to 6 digits, or a
    // length over kMaxMessageBytes. Example: "result 6\nDIRECT" yields ("result", "DIRECT") and
    // leaves m_input empty.
    std::optional<std::pair<std::string, std::string>> takeMessage()
    {
        auto end = m_input.find('\n');
        if (end == std::string::npos) {
            m_malformed = m_input.size() > 64;
            return std::nullopt;
        }
        // When no space comes before the newline, digits stays empty and the message counts as
        // malformed.
        auto space = m_input.find(' ');
        std::string digits = space < end ? m_input.substr(space + 1, end - space - 1) : std::string();
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
            m_malformed = true;
            return std::nullopt;
        }
        std::size_t length = std::stoul(digits);
        if (length > kMaxMessageBytes) {
            m_malformed = true;
            return std::nullopt;
        }
        if (m_input.size() < end + 1 + length)
            return std::nullopt;
        std::pair<std::string, std::string> message { m_input.substr(0, space), m_input.substr(end + 1, length) };
        m_input.erase(0, end + 1 + length);
        return message;
    }

    pid_t m_pid { 0 };
    int m_socket { -1 };
    std::string m_output;
    std::string m_input;
    bool m_malformed { false };
};

}

// readlink writes no terminating NUL, so only `length` bytes are used. The executable's file name
// is replaced by the helper's, and that path is returned only if it is executable.
std::string PACEvaluator::helperPath()
{
    if (auto configured = Settings::value("proxy.pacHelper"); configured && !configured->empty())
        return *configured;
    char exe[4096];
    ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        std::string beside(exe, static_cast<std::size_t>(length));
        beside = beside.substr(0, beside.rfind('/') + 1) + "tellora-pac-helper";
        if (isExecutable(beside))
            return beside;
    }
#ifdef TELLORA_PAC_HELPER_PATH
    return TELLORA_PAC_HELPER_PATH;
#else
    return "tellora-pac-helper";
#endif
}

// Takes the first matching entry in getifaddrs order; a failing getifaddrs also yields 127.0.0.1.
std::string PACEvaluator::localAddress()
{
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text)) {
            found = text;
            break;
        }
    }
    ::freeifaddrs(list);
    return found;
}

// Only the first IPv4 result is used. The waiter and the look-up thread share Lookup through a
// shared_ptr, so a thread that finishes after the wait timed out still writes into live memory
// while the caller has already returned nullopt.
std::optional<std::string> PACEvaluator::resolveIPv4(const std::string& host, double seconds)
{
    in_addr literal {};
    if (::inet_pton(AF_INET, host.c_str(), &literal) == 1)
        return host;
    if (!isLookupName(host) || seconds <= 0)
        return std::nullopt;
    // The system's resolver cannot be interrupted: it runs on a thread of its own, and a
    // look-up that outlasts its time is left to finish there unheard.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished { false };
        std::optional<std::string> address;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        std::optional<std::string> address;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result) {
            char text[INET_ADDRSTRLEN];
            if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text))
                address = text;
            ::freeaddrinfo(result);
        }
        std::lock_guard lock(lookup->mutex);
        lookup->address = std::move(address);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    lookup->done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return lookup->finished; });
    return lookup->finished ? lookup->address : std::nullopt;
}

Result<std::vector<PACAnswer>> PACEvaluator::evaluate(const std::string& script, const URL& url, const Limits& limits)
{
    if (script.size() > limits.maxScriptBytes)
        return Error::withDescription("The proxy script is too long");
    Deadline deadline(limits.wallSeconds);
    HelperProcess helper;
    if (auto started = helper.start(helperPath(), limits); !started.ok())
        return started.releaseError();
    helper.queue("url", url.absoluteString());
    helper.queue("host", url.host());
    helper.queue("myip", localAddress());
    helper.queue("script", script);

    // Every requested name is looked up at most once, and its answer is cached even when it
    // failed, so repeated resolve requests cost neither time nor a look-up. Only new names count
    // against maxLookups; names past that limit are cached as unresolved and the helper gets an
    // empty address. Each look-up gets at most lookupSeconds and never more than what is left of
    // the deadline; with no time left, resolveIPv4 returns nullopt at once.
    std::map<std::string, std::optional<std::string>> answered;
    int lookups = 0;
    for (;;) {
        auto message = helper.nextMessage(deadline);
        if (!message.ok())
            return message.releaseError();
        const auto& [name, body] = *message;
        if (name == "resolve") {
            auto known = answered.find(body);
            if (known == answered.end()) {
                std::optional<std::string> address;
                if (lookups++ < limits.maxLookups)
                    address = resolveIPv4(body, std::min(limits.lookupSeconds, deadline.remaining()));
                known = answered.emplace(body, address).first;
            }
            helper.queue("address", known->second.value_or(""));
        } else if (name == "result") {
            return PACAnswer::parseList(body);
        } else if (name == "error") {
            // The helper's error text becomes the description, cut to 200 characters.
            return Error::withDescription(body.substr(0, 200));
        } else {
            return Error::withDescription("The proxy script helper sent something unreadable");
        }
    }
}

}
