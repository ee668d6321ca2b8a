// Requests to the local translation service as its handler reads them: the route, the
// secret and the Host it checks, the JSON body of a translation or detection, the query of
// the detection address. Every answer is a JSON document, every refusal names its error, and
// nothing passes without the secret. The service's translation program is one that does not
// exist, so a request that would translate ends in the program's error instead.
//
// The same input, cut at NUL bytes into texts, also goes through the batch markup: texts
// joined into one document and taken apart again come back as they were.

#include "FuzzInput.h"

#include "translateservice/BatchMarkup.h"
#include "translateservice/TranslationService.h"

#include "utilities/LJSONDeserializer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

using namespace translateservice;

namespace {

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";
constexpr int kPort = 4711;

const TranslationService& service()
{
    static TranslationService* shared = [] {
        auto* made = new TranslationService(kSecret, PairCatalog::fromModes({ "eng-spa", "spa-eng", "eng-cat", "cat-eng", "es-fr" }),
            ApertiumPipeline("/nonexistent/tellora-apertium", {}));
        made->setPort(kPort);
        return made;
    }();
    return *shared;
}

struct Answer {
    int status { 0 };
    std::string body;
};

// The handler's answer, as it reaches the other end of the connection. Answers to the
// fuzzer's short inputs fit the socket's buffer.
Answer answerOf(const speechservice::HttpRequest& request)
{
    static int ends[2] = { -1, -1 };
    if (ends[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    speechservice::HttpResponder responder(ends[0]);
    service().handle(request, responder);
    std::string written;
    char buffer[65536];
    for (ssize_t count; (count = ::read(ends[1], buffer, sizeof buffer)) > 0;)
        written.append(buffer, std::size_t(count));
    Answer answer;
    if (written.size() < 12 || !written.starts_with("HTTP/1.1 "))
        std::abort();
    answer.status = std::atoi(written.c_str() + 9);
    std::size_t headEnd = written.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        std::abort();
    answer.body = written.substr(headEnd + 4);
    return answer;
}

void checkRoundTrip(fuzz::Input input)
{
    std::vector<std::string> texts;
    while (!input.rest().empty() && texts.size() < 64)
        texts.push_back(sanitizedText(input.part()));
    if (texts.empty())
        return;
    auto pieces = splitTranslation(joinedForTranslation(texts, true), texts.size(), true);
    if (!pieces)
        std::abort();
    if (*pieces != texts)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    checkRoundTrip(input);

    static const char* const kRoutes[][2] = {
        { "POST", "/translate" },
        { "POST", "/detect" },
        { "GET", "/languages" },
        { "GET", "/ajax/services/language/detect" },
        { "GET", "/translate" },
        { "PUT", "/elsewhere" },
    };
    const std::uint8_t choice = input.byte();
    const auto& route = kRoutes[(choice & 0x3F) % std::size(kRoutes)];
    const bool withSecret = (choice & 0x40) == 0;
    const bool ownHost = (choice & 0x80) == 0;

    speechservice::HttpRequest request;
    request.method = route[0];
    request.path = route[1];
    request.query = std::string(input.part());
    request.body = std::string(input.rest());
    request.headers["host"] = ownHost ? "127.0.0.1:" + std::to_string(kPort) : "tellora.example:80";
    if (withSecret)
        request.headers["authorization"] = std::string("Bearer ") + kSecret;

    Answer answer = answerOf(request);
    if ((!withSecret || !ownHost) && answer.status != 403)
        std::abort();
    platform::Data body(answer.body.begin(), answer.body.end());
    auto json = LJSONDeserializer::deserializer()->deserialize_error(body);
    if (!json || !(json->isDictionary() || json->isArray()))
        std::abort();
    if (answer.status >= 400 && !(json->isDictionary() && (*json)["error"].isString()))
        std::abort();
    if (answer.status != 200 && answer.status < 400)
        std::abort();
    return 0;
}
