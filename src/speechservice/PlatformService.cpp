/*
 * Serves the speech platform's routes on top of HttpServer's handler: a message page taking framed
 * POST bodies, a /sounds/ route that streams MP3, and three servlet paths. A client first asks for
 * a connection id using the client code, and the later operations shown check that the id was
 * issued. Text-to-speech creates a Sound in the SoundStore, queues it on the Synthesizer, and
 * answers with a URL that streamSound serves while the sound is still being made. A recognition
 * upload is decoded and passed to the Recognizer, and its words are kept until a result message
 * takes them. m_mutex guards the issued ids, their languages, their pending results and the
 * conversion counter, because handlers run on many connection threads.
 */
#include "speechservice/PlatformService.h"

#include "speechservice/LoopbackGuard.h"
#include "speechservice/SpeexUpload.h"

#include "platform/foundation/Text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace speechservice {

namespace {

// Each operation is chosen by an exact 13-character code; a code matching none gets 400.
constexpr std::string_view kGetConnectionId = "9627500482794";
constexpr std::string_view kSetLanguage = "3523538974664";
constexpr std::string_view kTextToSpeechFormat0 = "7972882937251";
constexpr std::string_view kTextToSpeechFormat1 = "7292358627517";
constexpr std::string_view kFastDialogResult = "2681105102274";
constexpr std::string_view kRecognitionResult = "7152346476278";
constexpr std::size_t kCodeLength = 13;

constexpr std::string_view kSoundsPath = "/sounds/";
constexpr std::string_view kSoundExtension = ".mp3";
constexpr std::string_view kNotRecognized = "Not Recognized";

// Views into the request body, valid only while that body lives.
struct Message {
    std::string_view code;
    std::string_view payload;
    std::string_view trailer;
};

// "_" code "_" payload "_" trailer "_": the code is the first 13 characters and the
// trailer the last ones, so a payload may hold "_" itself.
std::optional<Message> parseMessage(std::string_view body, std::size_t trailerLength)
{
    // With a 5-character trailer the framing takes 1+13+1+1+5+1 = 22 bytes, so a 30-byte body
    // holds an 8-byte payload starting at offset 15.
    const std::size_t framing = 1 + kCodeLength + 1 + 1 + trailerLength + 1;
    if (body.size() < framing || body.front() != '_' || body.back() != '_' || body[1 + kCodeLength] != '_'
        || body[body.size() - trailerLength - 2] != '_')
        return std::nullopt;
    Message message;
    message.code = body.substr(1, kCodeLength);
    message.trailer = body.substr(body.size() - trailerLength - 1, trailerLength);
    message.payload = body.substr(2 + kCodeLength, body.size() - framing);
    return message;
}

// Returns the first value whose name matches exactly, undecoded. In "ID=7&IDX=1" the name ID gives
// "7". An absent name gives an empty string, which isIssued refuses.
std::string queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        std::size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return {};
}

}

PlatformService::PlatformService(ServiceConfig config, SoundStore& sounds, Synthesizer& synthesizer, Recognizer& recognizer)
    : m_config(std::move(config)),
      m_sounds(sounds),
      m_synthesizer(synthesizer),
      m_recognizer(recognizer)
{
}

void PlatformService::handle(const HttpRequest& request, HttpResponder& responder)
{
    const std::string& path = request.path;
    // The message page's name comes from the configuration; a known path with the wrong method
    // gets 405, and an unknown path gets 404.
    if (path == "/" + m_config.messagePage) {
        if (request.method != "POST")
            responder.send(405, "text/plain", "POST only\n");
        else
            handleMessage(request, responder);
        return;
    }
    if (path.starts_with(kSoundsPath)) {
        if (request.method != "GET" && request.method != "HEAD")
            responder.send(405, "text/plain", "GET only\n");
        else
            streamSound(request, responder);
        return;
    }
    if (path == "/quendaPlatica/servlet/quendaPlatica" || path == "/quendaServer/servlet/quendaServer"
        || path == "/RecServer/servlet/recservlet") {
        handleServlet(request, responder);
        return;
    }
    responder.send(404, "text/plain", "not found\n");
}

void PlatformService::handleMessage(const HttpRequest& request, HttpResponder& responder)
{
    auto message = parseMessage(request.body, m_config.trailerToken.size());
    if (!message) {
        responder.send(400, "text/plain", "malformed message\n");
        return;
    }
    // The trailer is checked without an early exit, before the code is looked at.
    if (!constantTimeEquals(message->trailer, m_config.trailerToken)) {
        responder.send(403, "text/plain", "wrong trailer token\n");
        return;
    }
    const std::string_view code = message->code;
    const std::string_view payload = message->payload;
    if (code == kGetConnectionId) {
        // Only a client presenting the configured client code gets an id.
        if (!constantTimeEquals(payload, m_config.clientCode)) {
            responder.send(403, "text/plain", "unknown client\n");
            return;
        }
        // An empty id means no random identifier could be made.
        std::string identifier = issueConnectionId();
        if (identifier.empty())
            responder.send(503, "text/plain", "no connection id\n");
        else
            responder.send(200, "text/plain", identifier + "|||ready");
        return;
    }
    if (code == kSetLanguage) {
        // The payload is "<id>|<language>". The language is cut to kMaxLanguageLength bytes and
        // replaces any earlier language for that id.
        std::size_t bar = payload.find('|');
        if (bar == std::string_view::npos || !isIssued(payload.substr(0, bar))) {
            responder.send(403, "text/plain", "unknown connection id\n");
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_languages[std::string(payload.substr(0, bar))] = std::string(payload.substr(bar + 1, kMaxLanguageLength));
        }
        responder.send(200, "text/plain", "language set");
        return;
    }
    if (code == kTextToSpeechFormat0 || code == kTextToSpeechFormat1) {
        handleTextToSpeech(payload, responder);
        return;
    }
    if (code == kFastDialogResult || code == kRecognitionResult) {
        // Result payloads are "A<id>". A fast-dialog result always says nothing was recognised. A
        // recognition result hands over the stored reply, which is then forgotten.
        if (!payload.starts_with('A') || !isIssued(payload.substr(1)))
            responder.send(403, "text/plain", "unknown connection id\n");
        else if (code == kRecognitionResult)
            responder.send(200, "text/plain", takeRecognitionReply(payload.substr(1)));
        else
            responder.send(200, "text/plain", kNotRecognized);
        return;
    }
    responder.send(400, "text/plain", "unknown operation\n");
}

void PlatformService::handleTextToSpeech(std::string_view payload, HttpResponder& responder)
{
    std::size_t bar = payload.find('|');
    if (bar == std::string_view::npos || !isIssued(payload.substr(0, bar))) {
        responder.send(403, "text/plain", "unknown connection id\n");
        return;
    }
    std::string_view message = payload.substr(bar + 1);
    // Length is counted in UTF-16 units, not in bytes.
    if (platform::text::utf16Length(message) > kMaxTextLength) {
        responder.send(413, "text/plain", "text longer than 30000 characters\n");
        return;
    }
    VoiceHeader header = parseVoiceHeader(message);
    // Creation fails when the store has no room for another sound.
    auto sound = m_sounds.create();
    if (!sound) {
        responder.send(503, "text/plain", "no room for another sound\n");
        return;
    }
    if (!m_synthesizer.enqueue(sound, std::string(header.text), chooseVoice(header.language, header.voice, header.speed))) {
        // A refused text keeps no slot.
        m_sounds.discard(sound);
        responder.send(503, "text/plain", "too many texts waiting\n");
        return;
    }
    unsigned long number;
    {
        std::lock_guard lock(m_mutex);
        // Numbers start at 1 and grow by one for each accepted text, for the life of the service.
        number = ++m_conversions;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(m_port.load()) + std::string(kSoundsPath) + sound->identifier()
        + std::string(kSoundExtension);
    responder.send(200, "text/plain", std::to_string(number) + "|||" + url);
}

void PlatformService::streamSound(const HttpRequest& request, HttpResponder& responder)
{
    std::string_view name = std::string_view(request.path).substr(kSoundsPath.size());
    std::shared_ptr<Sound> sound;
    // Only a name of the identifier form ending in .mp3 is looked up, so any other name under
    // /sounds/ never reaches the store.
    if (name.ends_with(kSoundExtension) && SoundStore::isIdentifierForm(name.substr(0, name.size() - kSoundExtension.size())))
        sound = m_sounds.find(name.substr(0, name.size() - kSoundExtension.size()));
    if (!sound) {
        responder.send(404, "text/plain", "no such sound\n");
        return;
    }
    const bool withBody = request.method != "HEAD";
    sound->listenerStarted();
    bool heardToTheEnd = false;
    // Said when the listener leaves, however it leaves.
    struct Leave {
        Sound& sound;
        bool& heard;
        // Reports whether the answer went out whole, and the time the listener left.
        ~Leave() { sound.listenerEnded(heard, Sound::Clock::now()); }
    } leave { *sound, heardToTheEnd };

    // Nothing is promised before the first bytes exist: a sound that fails at once is an
    // error, not an empty answer.
    Sound::Progress progress;
    do {
        // Wakes at least every 500 ms, so a stopping service is noticed even while the sound has
        // no bytes yet.
        progress = sound->waitBeyond(0, std::chrono::milliseconds(500));
        if (m_stopping) {
            responder.send(503, "text/plain", "stopping\n");
            return;
        }
    } while (progress.size == 0 && !progress.complete);
    // A sound that failed after making some bytes still goes out, chunked and cut short below.
    if (progress.failed && progress.size == 0) {
        responder.send(500, "text/plain", "the sound could not be made\n");
        return;
    }

    int fd = ::open(sound->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        responder.send(500, "text/plain", "the sound is gone\n");
        return;
    }
    struct CloseFile {
        int fd;
        ~CloseFile() { ::close(fd); }
    } closeFile { fd };

    // Reads [from, to) with pread, looping on short reads; an error or end of file before to fails
    // the whole range. pread leaves the file offset unchanged.
    auto readRange = [fd](std::size_t from, std::size_t to, std::string& out) {
        out.resize(to - from);
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t count = ::pread(fd, out.data() + done, out.size() - done, off_t(from + done));
            if (count <= 0)
                return false;
            done += std::size_t(count);
        }
        return true;
    };

    std::string bytes;
    // A finished sound goes out whole with a Content-Length; a HEAD request gets only that length.
    if (progress.complete && !progress.failed) {
        if (!withBody) {
            heardToTheEnd = responder.sendHead(200, "audio/mpeg", progress.size);
            return;
        }
        if (!readRange(0, progress.size, bytes)) {
            responder.send(500, "text/plain", "the sound could not be read\n");
            return;
        }
        heardToTheEnd = responder.send(200, "audio/mpeg", bytes);
        return;
    }
    // A sound still being made is sent chunked, because its length is not known yet.
    if (!responder.beginChunked(200, "audio/mpeg"))
        return;
    if (!withBody) {
        heardToTheEnd = true;
        return;
    }
    std::size_t sent = 0;
    for (;;) {
        // Only the new bytes go out: with 4000 bytes sent and 6500 available, bytes 4000 to 6500
        // go as one 2500-byte chunk.
        if (progress.size > sent) {
            if (!readRange(sent, progress.size, bytes) || !responder.writeChunk(bytes))
                return;
            sent = progress.size;
        }
        if (progress.complete) {
            // A sound that broke off ends without the closing chunk, so the listener
            // sees a cut answer rather than a whole one.
            if (!progress.failed)
                heardToTheEnd = responder.endChunked();
            return;
        }
        if (m_stopping)
            return;
        progress = sound->waitBeyond(sent, std::chrono::milliseconds(500));
    }
}

void PlatformService::handleServlet(const HttpRequest& request, HttpResponder& responder)
{
    if (request.method != "POST") {
        responder.send(405, "text/plain", "POST only\n");
        return;
    }
    // The connection id travels differently to each servlet.
    std::string connectionId;
    // The first servlet takes the id from the body's ID field, the second from the body up to its
    // first '&', and the third from the query's name field.
    if (request.path == "/quendaPlatica/servlet/quendaPlatica")
        connectionId = queryValue(request.body, "ID");
    else if (request.path == "/quendaServer/servlet/quendaServer")
        connectionId = request.body.substr(0, request.body.find('&'));
    else
        connectionId = queryValue(request.query, "name");
    if (!isIssued(connectionId)) {
        responder.send(403, "text/plain", "unknown connection id\n");
        return;
    }
    // That servlet is refused only after its id has been checked.
    if (request.path == "/quendaPlatica/servlet/quendaPlatica") {
        responder.send(501, "text/plain", "this speech platform holds no dialog bot\n");
        return;
    }
    // A recorded sound: "<length>*" then that many bytes (after "<id>&<language>&" for
    // the spoken dialog).
    std::string_view upload = request.body;
    if (request.path == "/quendaServer/servlet/quendaServer") {
        // Skips "<id>&<language>&": for the body "ab&en&5*hello" the upload is "5*hello".
        std::size_t second = upload.find('&', upload.find('&') + 1);
        upload = second == std::string_view::npos ? std::string_view() : upload.substr(second + 1);
    }
    std::size_t star = upload.find('*');
    std::size_t length = 0;
    // The length is 1 to 9 decimal digits before '*', so stoul cannot overflow. "5*hello" gives 5,
    // which matches the five bytes after the star.
    bool counted = star != std::string_view::npos && star > 0 && star <= 9
        && std::all_of(upload.begin(), upload.begin() + std::ptrdiff_t(star), [](char c) { return c >= '0' && c <= '9'; });
    if (counted)
        length = std::stoul(std::string(upload.substr(0, star)));
    // The bytes after the star must match the length exactly, and a zero length is refused.
    if (!counted || length == 0 || upload.size() - star - 1 != length) {
        responder.send(400, "text/plain", "malformed sound upload\n");
        return;
    }
    // The spoken dialog's recording is taken and forgotten: with no dialog bot its
    // result says nothing was recognised.
    if (request.path == "/quendaServer/servlet/quendaServer") {
        responder.send(200, "text/plain", "OK");
        return;
    }
    recognizeUpload(connectionId, upload.substr(star + 1), responder);
}

void PlatformService::recognizeUpload(const std::string& connectionId, std::string_view speex, HttpResponder& responder)
{
    // Whatever happens to this recording, an earlier one's words are not its result.
    std::string language;
    {
        std::lock_guard lock(m_mutex);
        m_recognised.erase(connectionId);
        if (auto found = m_languages.find(connectionId); found != m_languages.end())
            language = found->second;
    }
    auto samples = decodeSpeexUpload(speex);
    if (!samples.ok()) {
        responder.send(400, "text/plain", samples.error().localizedDescription() + "\n");
        return;
    }
    Recognizer::Answer answer = m_recognizer.recognize(language, samples.value());
    switch (answer.outcome) {
    case Recognizer::Outcome::Busy:
        responder.send(503, "text/plain", "too many recordings at once\n");
        return;
    case Recognizer::Outcome::Failed:
        responder.send(500, "text/plain", "the recognition model could not be loaded\n");
        return;
    case Recognizer::Outcome::Recognised: {
        std::lock_guard lock(m_mutex);
        // The id may have been forgotten while recognition ran without the lock; if so, its result
        // is dropped.
        if (isIssuedLocked(connectionId))
            m_recognised[connectionId] = "recognized__" + answer.text + "::" + m_recognizer.languageFor(language);
        break;
    }
    case Recognizer::Outcome::NotRecognised:
        break;
    }
    // Both NotRecognised and Recognised answer OK; the words come only through a later result
    // message.
    responder.send(200, "text/plain", "OK");
}

// A reply is given once: it is moved out and erased, so a second request gets "Not Recognized".
std::string PlatformService::takeRecognitionReply(std::string_view connectionId)
{
    std::lock_guard lock(m_mutex);
    auto found = m_recognised.find(connectionId);
    if (found == m_recognised.end())
        return std::string(kNotRecognized);
    std::string reply = std::move(found->second);
    m_recognised.erase(found);
    return reply;
}

std::string PlatformService::issueConnectionId()
{
    std::string identifier = freshHexIdentifier(8);
    if (identifier.empty())
        return {};
    std::lock_guard lock(m_mutex);
    m_issued.insert(identifier);
    m_issueOrder.push_back(identifier);
    // The oldest ids are forgotten first; an application keeps one for its whole life.
    while (m_issueOrder.size() > kMaxConnectionIds) {
        const std::string& oldest = m_issueOrder.front();
        m_languages.erase(oldest);
        m_recognised.erase(oldest);
        m_issued.erase(oldest);
        m_issueOrder.pop_front();
    }
    return identifier;
}

bool PlatformService::isIssued(std::string_view connectionId) const
{
    std::lock_guard lock(m_mutex);
    return isIssuedLocked(connectionId);
}

bool PlatformService::isIssuedLocked(std::string_view connectionId) const
{
    // An empty id is never treated as issued.
    return !connectionId.empty() && m_issued.contains(connectionId);
}

}
