#pragma once

// The speech platform's message page and its spoken-dialog servlet on one loopback
// server, for the spoken-dialog tests; each step's answer can be replaced.

#include "SpeechTestSupport.h"

namespace speechtest {

inline constexpr const char* kServlet = "/quendaServer/servlet/quendaServer";

class DialogPeer {
public:
    DialogPeer()
    {
        SessionBase::resetPlatformSession();
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        platform::Settings::set("speech.host", host);
        platform::Settings::set("speech.dialog_host", host);
        server.setHandler([this](const peers::RecordedRequest& request) {
            std::lock_guard lock(m_mutex);
            if (request.path() == kServlet)
                return upload;
            if (request.path() == "/sounds/reply.mp3")
                return sound;
            auto message = parseMessage(request.body);
            if (request.path() != kPage || !message)
                return peers::Answer::statusOnly(404);
            if (message->code == "9627500482794")
                return peers::Answer::text("c42|||ok");
            if (message->code == "3523538974664")
                return peers::Answer::text("language set");
            if (message->code == "2681105102274" && message->payload == "Ac42")
                return result;
            return peers::Answer::statusOnly(400);
        });
    }
    ~DialogPeer()
    {
        server.stop();
        SessionBase::resetPlatformSession();
        platform::Settings::remove("speech.host");
        platform::Settings::remove("speech.dialog_host");
    }
    void answers(peers::Answer uploadAnswer, peers::Answer resultAnswer, peers::Answer soundAnswer)
    {
        std::lock_guard lock(m_mutex);
        upload = std::move(uploadAnswer);
        result = std::move(resultAnswer);
        sound = std::move(soundAnswer);
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;
        for (const auto& request : server.requests())
            result.push_back(request.path() == kPage ? parseMessage(request.body)->code : request.path());
        return result;
    }

    peers::OriginServer server;

private:
    std::mutex m_mutex;
    peers::Answer upload { peers::Answer::text("OK") };
    peers::Answer result { peers::Answer::text("Hola|||" + server.url("/sounds/reply.mp3")) };
    peers::Answer sound { peers::Answer::text("ID3-and-frames", "audio/mpeg") };
};

}
