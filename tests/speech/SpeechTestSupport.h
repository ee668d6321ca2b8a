/*
 * PlatformPeer points the "speech.host" setting at its own OriginServer for as long as it lives.
 * It routes each request on the page, by its message code, to one of several canned answers, which
 * tests replace under a mutex while the server's threads read them. The other helpers build test
 * audio, split the underscore-framed messages and record the reports that sessions make.
 */
#pragma once

// Speech tests: a loopback server playing the speech platform's message page, the
// settings that point the sessions at it, and a listener that records reports.

#include "speech/SessionBase.h"
#include "speech/TTSSession.h"

#include "peers/OriginServer.h"

#include "platform/audio/MpegFrameHeader.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace speechtest {

inline constexpr const char* kPage = "/47c2d9a0e13b58.html";

using testsupport::runUntil;

// `count` silent MPEG-1 layer III frames at 64 kbit/s, 44100 Hz, mono.
inline std::string silentSound(int count)
{
    std::uint8_t header[4] = { 0xFF, 0xFB, 0x50, 0xC0 };
    // Each frame is the header followed by zeros, up to the length the parser derives from that
    // header.
    std::string frame(platform::audio::MpegFrameHeader::parse(header, 4)->frameLength(), '\0');
    std::memcpy(frame.data(), header, 4);
    std::string sound;
    for (int i = 0; i < count; ++i)
        sound += frame;
    return sound;
}

// `count` samples of a 440 Hz tone at a quarter of full scale, 8000 samples a second.
inline std::vector<std::int16_t> tone(std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::int16_t(8192 * std::sin(double(i) * 2 * M_PI * 440 / 8000));
    return samples;
}

// One message of the platform: "_<code>_<payload>_<trailer>_".
struct PlatformMessage {
    std::string code;
    std::string payload;
    std::string trailer;
};

// The code runs up to the first inner underscore and the trailer follows the last one; the payload
// between them may hold underscores: "_a_b_c_d_" gives code "a", payload "b_c" and trailer "d".
inline std::optional<PlatformMessage> parseMessage(const std::string& body)
{
    if (body.size() < 2 || body.front() != '_' || body.back() != '_')
        return std::nullopt;
    std::string inner = body.substr(1, body.size() - 2);
    auto first = inner.find('_');
    auto last = inner.rfind('_');
    // Only one inner underscore leaves no room for a payload, so the body is not a message.
    if (first == std::string::npos || last == first)
        return std::nullopt;
    return PlatformMessage { inner.substr(0, first), inner.substr(first + 1, last - first - 1), inner.substr(last + 1) };
}

// The platform: answers the connection-id, language and text-to-speech messages; each
// answer can be replaced.
class PlatformPeer {
public:
    PlatformPeer()
    {
        // Resetting the platform session means no session left from an earlier test carries its
        // state to this server.
        SessionBase::resetPlatformSession();
        platform::Settings::set("speech.host", "127.0.0.1:" + std::to_string(server.port()));
        // The handler runs on the server's threads, so it reads the answers under the same mutex
        // that the setters take.
        server.setHandler([this](const peers::RecordedRequest& request) {
            std::lock_guard lock(m_mutex);
            auto message = parseMessage(request.body);
            // Any other path, or a body that is not a message, gets 404; a message with an unknown
            // code gets 400.
            if (request.path() != kPage || !message)
                return peers::Answer::statusOnly(404);
            if (message->code == "9627500482794")
                return connectionIdAnswer;
            if (message->code == "3523538974664")
                return languageAnswer;
            // Both codes draw from the same answers: queued ones first, each used once in order,
            // then ttsAnswer for every request after.
            if (message->code == "7972882937251" || message->code == "7292358627517") {
                if (!nextTTSAnswers.empty()) {
                    peers::Answer next = std::move(nextTTSAnswers.front());
                    nextTTSAnswers.erase(nextTTSAnswers.begin());
                    return next;
                }
                return ttsAnswer;
            }
            return peers::Answer::statusOnly(400);
        });
    }
    ~PlatformPeer()
    {
        // The server's threads read the answers: they stop before the answers go.
        server.stop();
        // Resetting again and removing the host keeps later tests from reaching a server that has
        // stopped.
        SessionBase::resetPlatformSession();
        platform::Settings::remove("speech.host");
    }

    std::string soundURL(const std::string& name) const { return server.url("/sounds/" + name); }

    std::vector<std::string> bodies() const
    {
        std::vector<std::string> result;
        for (const auto& request : server.requests())
            result.push_back(request.body);
        return result;
    }
    std::vector<std::string> codes() const
    {
        std::vector<std::string> result;
        for (const auto& body : bodies())
            result.push_back(parseMessage(body) ? parseMessage(body)->code : "?");
        return result;
    }

    void setTTSAnswer(peers::Answer answer)
    {
        std::lock_guard lock(m_mutex);
        ttsAnswer = std::move(answer);
    }
    // The answers to the next conversions, in order; the usual answer after them.
    void queueTTSAnswers(std::vector<peers::Answer> answers)
    {
        std::lock_guard lock(m_mutex);
        // Replaces any answers still queued instead of adding to them.
        nextTTSAnswers = std::move(answers);
    }
    void setConnectionIdAnswer(peers::Answer answer)
    {
        std::lock_guard lock(m_mutex);
        connectionIdAnswer = std::move(answer);
    }

    peers::OriginServer server;

private:
    std::mutex m_mutex;
    peers::Answer connectionIdAnswer { peers::Answer::text("c42|||ok") };
    peers::Answer languageAnswer { peers::Answer::text("language set") };
    // server is declared before these members, so it is constructed first and its URL is ready for
    // this default.
    peers::Answer ttsAnswer { peers::Answer::text("17|||" + server.url("/sounds/one.mp3")) };
    std::vector<peers::Answer> nextTTSAnswers;
};

struct Report {
    int status;
    std::string text;
    bool operator==(const Report&) const = default;
};

class Listener : public TTSSessionListener {
public:
    void ttsSession_conversionCompletedWithStatus_andText(TTSSession& session, int status, const std::string& text) override
    {
        // Records whether the session still counted as in progress at the moment it reported.
        inProgressAtReport = session.isInProgress();
        reports.push_back({ status, text });
    }
    std::vector<Report> reports;
    bool inProgressAtReport { false };
};

}
