/*
 * Fakes the speech platform on one loopback OriginServer for the dialog and recognition tests. The
 * constructor points the three speech host settings at the server and installs a handler that
 * picks a stored answer: by request path for the servlets and the sound, and by the parsed
 * message's code and payload for the message page. Tests swap the stored answers with answers and
 * recognitionAnswers, and read back what was sent with lastBody and paths. The handler and both
 * setters take m_mutex, so an answer is never replaced while a request is reading it.
 */
#pragma once

// The speech platform's message page, its spoken-dialog, recognition and dialog
// servlets on one loopback server, for the dialog and recognition tests; each step's
// answer can be replaced.

#include "SpeechTestSupport.h"

namespace speechtest {

inline constexpr const char* kServlet = "/quendaServer/servlet/quendaServer";
inline constexpr const char* kRecognitionServlet = "/RecServer/servlet/recservlet";
inline constexpr const char* kDialogServlet = "/quendaPlatica/servlet/quendaPlatica";
inline constexpr const char* kRecognitionResult = "7152346476278";
inline constexpr const char* kTextToSpeech = "7972882937251";

class DialogPeer {
public:
    DialogPeer()
    {
        // The shared platform session is reset before the hosts are pointed here, so a session
        // left by an earlier test does not carry over into this peer.
        SessionBase::resetPlatformSession();
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        platform::Settings::set("speech.host", host);
        platform::Settings::set("speech.dialog_host", host);
        platform::Settings::set("speech.recognition_host", host);
        // Servlet and sound paths are matched before the body is parsed, so their bodies need not
        // be messages. Any other path needs a parsable message on kPage, or it gets 404. On the
        // page, the id step answers "c42|||ok", which makes "c42" the id. That is why the result
        // steps answer only for payload "Ac42", which is "A" plus that id. An unknown code or
        // another payload gets 400.
        server.setHandler([this](const peers::RecordedRequest& request) {
            std::lock_guard lock(m_mutex);
            if (request.path() == kServlet)
                return upload;
            if (request.path() == kRecognitionServlet)
                return recognitionUpload;
            if (request.path() == kDialogServlet)
                return dialogReply;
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
            if (message->code == kRecognitionResult && message->payload == "Ac42")
                return recognitionResult;
            // The sound URL is on this same server, so a later download of it reaches the sound
            // branch above.
            if (message->code == kTextToSpeech)
                return peers::Answer::text("17|||" + server.url("/sounds/reply.mp3"));
            return peers::Answer::statusOnly(400);
        });
    }
    ~DialogPeer()
    {
        // The server is stopped first, so no request can reach the handler while the session and
        // settings are being cleared.
        server.stop();
        SessionBase::resetPlatformSession();
        platform::Settings::remove("speech.host");
        platform::Settings::remove("speech.dialog_host");
        platform::Settings::remove("speech.recognition_host");
    }
    // Replaces the answers for the fast dialog upload, its result step and the sound download.
    // They stay in force until the next call or the end of the peer.
    void answers(peers::Answer uploadAnswer, peers::Answer resultAnswer, peers::Answer soundAnswer)
    {
        std::lock_guard lock(m_mutex);
        upload = std::move(uploadAnswer);
        result = std::move(resultAnswer);
        sound = std::move(soundAnswer);
    }
    // Replaces the answers for the recognition upload, the recognition result on the page and the
    // dialog servlet.
    void recognitionAnswers(peers::Answer uploadAnswer, peers::Answer resultAnswer, peers::Answer dialogAnswer)
    {
        std::lock_guard lock(m_mutex);
        recognitionUpload = std::move(uploadAnswer);
        recognitionResult = std::move(resultAnswer);
        dialogReply = std::move(dialogAnswer);
    }
    // The body of the last request to `path`.
    std::string lastBody(std::string_view path) const
    {
        std::string body;
        // Every matching request overwrites body, so the last one wins. The result is empty when
        // nothing went to path.
        for (const auto& request : server.requests()) {
            if (request.path() == path)
                body = request.body;
        }
        return body;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;
        // Names each request in arrival order: by its message code for page requests, and by its
        // path for all others.
        for (const auto& request : server.requests())
            result.push_back(request.path() == kPage ? parseMessage(request.body)->code : request.path());
        return result;
    }

    // Declared before the private answers, so it is already built when their initialisers call
    // server.url.
    peers::OriginServer server;

private:
    std::mutex m_mutex;
    peers::Answer upload { peers::Answer::text("OK") };
    // The default result is the reply text, "|||", then a sound URL on this server.
    peers::Answer result { peers::Answer::text("Hola|||" + server.url("/sounds/reply.mp3")) };
    peers::Answer sound { peers::Answer::text("ID3-and-frames", "audio/mpeg") };
    peers::Answer recognitionUpload { peers::Answer::text("OK") };
    peers::Answer recognitionResult { peers::Answer::text("0.87__hola amigo::es") };
    peers::Answer dialogReply { peers::Answer::text("Buenos dias") };
};

}
