#pragma once

// PlatformService: the speech platform's protocol as the application's sessions speak
// it, answered on loopback.
//
//   POST /<message page>   "_<operation>_<payload>_<trailer>_"
//     9627500482794  get a connection id    payload: the client code
//     3523538974664  set the language       "<id>|<language>": the language recordings
//                                           of this id are recognised in (Recognizer)
//     7972882937251  text to speech         "<id>|<voice header><text>"
//     7292358627517  text to speech         the same (both formats give MP3)
//     2681105102274  fast dialog result     "A<id>"  -> "Not Recognized"
//     7152346476278  recognition result     "A<id>"  -> "recognized__<words>::<language>"
//                                           for the id's last recording, once; else
//                                           "Not Recognized"
//   GET|HEAD /sounds/<identifier>.mp3       a sound made here, streamed while it is made
//   POST /RecServer/servlet/recservlet?name=<id>&type=spx
//                                           "<length>*" and a Speex recording, recognised
//                                           before the answer: "OK" (also when nothing
//                                           was heard), 400 for what is not a recording
//                                           of ours, 503 when too many run at once
//   POST /quendaServer/servlet/quendaServer  a recorded sound is taken ("OK"); with no
//                                           dialog bot its fast dialog result says
//                                           nothing was recognised
//   POST /quendaPlatica/servlet/quendaPlatica 501: this platform holds no dialog bot
//
// A message with a wrong trailer token or client code, an operation this platform does
// not know, or a connection id it did not issue gets an HTTP error and no sound; a text
// longer than 30000 characters (UTF-16 units) is refused.

#include "speechservice/HttpServer.h"
#include "speechservice/Recognizer.h"
#include "speechservice/ServiceConfig.h"
#include "speechservice/SoundStore.h"
#include "speechservice/Synthesizer.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace speechservice {

class PlatformService {
public:
    static constexpr std::size_t kMaxTextLength = 30000;
    static constexpr std::size_t kMaxConnectionIds = 1024;
    static constexpr std::size_t kMaxLanguageLength = 64;

    PlatformService(ServiceConfig config, SoundStore& sounds, Synthesizer& synthesizer, Recognizer& recognizer);

    // The port the sound URLs name; set once the server listens.
    void setPort(int port) { m_port = port; }
    void handle(const HttpRequest& request, HttpResponder& responder);
    // Listeners still streaming a sound give up at their next wait.
    void stopping() { m_stopping = true; }

private:
    void handleMessage(const HttpRequest& request, HttpResponder& responder);
    void handleTextToSpeech(std::string_view payload, HttpResponder& responder);
    void streamSound(const HttpRequest& request, HttpResponder& responder);
    void handleServlet(const HttpRequest& request, HttpResponder& responder);
    void recognizeUpload(const std::string& connectionId, std::string_view speex, HttpResponder& responder);
    std::string takeRecognitionReply(std::string_view connectionId);

    std::string issueConnectionId();
    bool isIssued(std::string_view connectionId) const;
    bool isIssuedLocked(std::string_view connectionId) const;

    const ServiceConfig m_config;
    SoundStore& m_sounds;
    Synthesizer& m_synthesizer;
    Recognizer& m_recognizer;
    std::atomic<int> m_port { 0 };
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_issued;
    std::deque<std::string> m_issueOrder;
    // By connection id: the language it set, and its last recording's reply.
    std::map<std::string, std::string, std::less<>> m_languages;
    std::map<std::string, std::string, std::less<>> m_recognised;
    unsigned long m_conversions { 0 };
};

}
