#pragma once

// PlatformService: the speech platform's protocol as the application's sessions speak
// it, answered on loopback.
//
//   POST /<message page>   "_<operation>_<payload>_<trailer>_"
//     9627500482794  get a connection id    payload: the client code
//     3523538974664  set the language       "<id>|<language>"
//     7972882937251  text to speech         "<id>|<voice header><text>"
//     7292358627517  text to speech         the same (both formats give MP3)
//     2681105102274  fast dialog result     "A<id>"  -> "Not Recognized"
//     7152346476278  recognition result     "A<id>"  -> no recognised text
//   GET|HEAD /sounds/<identifier>.mp3       a sound made here, streamed while it is made
//   POST /quendaServer/servlet/quendaServer, /RecServer/servlet/recservlet
//                                           a recorded sound is taken ("OK"); this
//                                           platform recognises nothing, so the results
//                                           above say so
//   POST /quendaPlatica/servlet/quendaPlatica 501: this platform holds no dialog bot
//
// A message with a wrong trailer token or client code, an operation this platform does
// not know, or a connection id it did not issue gets an HTTP error and no sound; a text
// longer than 30000 characters (UTF-16 units) is refused.

#include "speechservice/HttpServer.h"
#include "speechservice/ServiceConfig.h"
#include "speechservice/SoundStore.h"
#include "speechservice/Synthesizer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <string>

namespace speechservice {

class PlatformService {
public:
    static constexpr std::size_t kMaxTextLength = 30000;
    static constexpr std::size_t kMaxConnectionIds = 1024;

    PlatformService(ServiceConfig config, SoundStore& sounds, Synthesizer& synthesizer);

    // The port the sound URLs name; set once the server listens.
    void setPort(int port) { m_port = port; }
    void handle(const HttpRequest& request, HttpResponder& responder);
    // Listeners still streaming a sound give up at their next wait.
    void stopping() { m_stopping = true; }

private:
    void handleMessage(const HttpRequest& request, HttpResponder& responder);
    void handleTextToSpeech(std::string_view payload, HttpResponder& responder);
    void streamSound(const HttpRequest& request, HttpResponder& responder);
    void refuseServlet(const HttpRequest& request, HttpResponder& responder);

    std::string issueConnectionId();
    bool isIssued(std::string_view connectionId) const;

    const ServiceConfig m_config;
    SoundStore& m_sounds;
    Synthesizer& m_synthesizer;
    std::atomic<int> m_port { 0 };
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_issued;
    std::deque<std::string> m_issueOrder;
    unsigned long m_conversions { 0 };
};

}
