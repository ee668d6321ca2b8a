// The translation service on loopback with the system's Apertium and CLD2: every endpoint
// and every refusal, through real HTTP. One service serves the whole suite.

#include "translateservice/PairCatalog.h"
#include "translateservice/TranslationService.h"

#include "speechservice/HttpServer.h"

#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"

#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

using namespace platform;
using namespace translateservice;

namespace {

// The bearer secret the service is built with, and the one ask sends unless a case gives another;
// a missing or different secret draws 403 in the refusals test.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

// Status and raw body of one exchange; status stays 0 when no HTTP response came back at all.
struct Answer {
    int status { 0 };
    std::string body;
    // Parses the body as JSON and gives an empty Value when it does not parse, so a test's shape
    // checks such as isArray fail with the body printed.
    Value json() const
    {
        auto value = LJSONDeserializer::deserializer()->deserialize_error(Data(body.begin(), body.end()));
        return value.value_or(Value());
    }
};

class TranslationServiceOnLoopback : public ::testing::Test {
protected:
    // Builds a single service for the whole suite from the pairs found in the default modes
    // folder, then puts it behind a loopback HTTP server. The port is known only once the server
    // has started, so it is handed to the service afterwards.
    static void SetUpTestSuite()
    {
        s_service
            = std::make_unique<TranslationService>(kSecret, PairCatalog::scan(PairCatalog::kDefaultModesFolder), ApertiumPipeline({}, {}));
        s_server = std::make_unique<speechservice::HttpServer>(
            [](const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) {
                s_service->handle(request, responder);
            });
        s_port = s_server->start().value();
        s_service->setPort(s_port);
    }
    static void TearDownTestSuite()
    {
        // The server goes first, so no request can reach a service that is already destroyed.
        s_server.reset();
        s_service.reset();
    }

    // One request to make. The secret defaults to kSecret; an empty secret or host leaves that
    // header out, and braces with three strings keep the default secret and no Host.
    struct Ask {
        Ask(std::string method, std::string pathAndQuery, std::string body = {}, std::string secret = kSecret, std::string host = {})
            : method(std::move(method)),
              pathAndQuery(std::move(pathAndQuery)),
              body(std::move(body)),
              secret(std::move(secret)),
              host(std::move(host))
        {
        }
        std::string method;
        std::string pathAndQuery;
        std::string body;
        std::string secret;
        std::string host;
    };
    static Answer ask(const Ask& what)
    {
        // Every request goes to the loopback address on the suite's port; pathAndQuery must
        // already be percent-encoded.
        net::URLRequest request(*net::URL::parse("http://127.0.0.1:" + std::to_string(s_port) + what.pathAndQuery));
        request.setHTTPMethod(what.method);
        // Content-Type is sent only with a body, so a case with no body sends neither.
        if (!what.body.empty()) {
            request.setHTTPBody(Data(what.body.begin(), what.body.end()));
            request.setValueForHTTPHeaderField("application/json", "Content-Type");
        }
        if (!what.secret.empty())
            request.setValueForHTTPHeaderField("Bearer " + what.secret, "Authorization");
        if (!what.host.empty())
            request.setValueForHTTPHeaderField(what.host, "Host");
        request.setTimeoutInterval(60);
        auto result = net::URLConnection::sendSynchronousRequest(request);
        // A failed connection has no response, which gives status 0 and whatever data came back.
        return { result.response ? result.response->statusCode() : 0, std::string(result.data.begin(), result.data.end()) };
    }
    static Answer translate(const std::string& body) { return ask(Ask("POST", "/translate", body)); }

    static inline std::unique_ptr<TranslationService> s_service;
    static inline std::unique_ptr<speechservice::HttpServer> s_server;
    static inline int s_port { 0 };
};

}

TEST_F(TranslationServiceOnLoopback, LanguagesListTheInstalledPairsAndTheChainsBetweenThem)
{
    Answer answer = ask(Ask("GET", "/languages"));
    ASSERT_EQ(answer.status, 200) << answer.body;
    std::map<std::string, Value> byCode;
    const Value list = answer.json();
    ASSERT_TRUE(list.isArray()) << answer.body;
    // Entries are keyed by their code, so a later entry with the same code replaces an earlier
    // one.
    for (const Value& language : list.asArray())
        byCode[language["code"].toString()] = language;
    ASSERT_TRUE(byCode.contains("en")) << "setup installs the English pairs: " << answer.body;
    std::vector<std::string> targets;
    for (const Value& target : byCode["en"]["targets"].asArray())
        targets.push_back(target.toString());
    for (const char* expected : { "es", "ca", "gl", "fr" })
        EXPECT_NE(std::find(targets.begin(), targets.end(), expected), targets.end()) << expected;
    // via maps a target to the language in between when no direct pair exists.
    EXPECT_EQ(byCode["en"]["via"]["fr"].toString(), "es") << "French is reached through Spanish";
    EXPECT_EQ(byCode["en"]["name"].toString(), "English");
}

TEST_F(TranslationServiceOnLoopback, PageBatchesAndTextsAreTranslatedAtOnceAndChainsToo)
{
    // Two requests at once: they share the warm pipelines, one after the other.
    auto batch = std::async(std::launch::async, [] {
        return translate(
            R"({"q":["The house is red.","Good <b>morning</b> & welcome","caf\u00e9 \ud800 ok"],"source":"auto","target":"es","format":"text"})");
    });
    // English to French has no direct pair, so this runs through Spanish.
    auto chained = std::async(std::launch::async, [] { return translate(R"({"q":"The house is red.","source":"en","target":"fr"})"); });

    Answer page = batch.get();
    ASSERT_EQ(page.status, 200) << page.body;
    Value json = page.json();
    EXPECT_EQ(json["detectedLanguage"]["language"].toString(), "en");
    const Array& texts = json["translatedText"].asArray();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].toString(), "La casa es roja.");
    EXPECT_NE(texts[1].toString().find("<b>"), std::string::npos) << "markup in a text stays text: " << texts[1].toString();
    EXPECT_NE(texts[1].toString().find('&'), std::string::npos);

    Answer text = chained.get();
    ASSERT_EQ(text.status, 200) << text.body;
    EXPECT_EQ(text.json()["translatedText"].toString(), "La maison est rouge.");

    // Bytes that are not UTF-8, followed by a NUL; sizeof minus one keeps the embedded NUL and
    // drops only the terminator.
    const char rawBytes[] = "{\"q\":\"\xff\xfe\x00 raw\",\"source\":\"en\",\"target\":\"es\"}";
    Answer bytes = translate(std::string(rawBytes, sizeof rawBytes - 1));
    ASSERT_EQ(bytes.status, 200) << "any bytes are a text to translate: " << bytes.body;
    const std::string replaced = "\xEF\xBF\xBD";
    // Each of the three bad bytes comes back as one U+FFFD character, and "raw" is still
    // translated.
    EXPECT_EQ(bytes.json()["translatedText"].toString(), replaced + replaced + replaced + " Crudo");

    // When source and target are the same, the text comes back as it was sent.
    Answer same = translate(R"({"q":["Hola"],"source":"es","target":"es"})");
    EXPECT_EQ(same.json()["translatedText"].asArray().at(0).toString(), "Hola") << "nothing to translate, nothing run";
}

TEST_F(TranslationServiceOnLoopback, BothDetectionRequestsNameTheLanguage)
{
    Answer posted = ask({ "POST", "/detect", R"({"q":"El perro come pan todos los días en la casa de mi madre."})" });
    ASSERT_EQ(posted.status, 200) << posted.body;
    EXPECT_EQ(posted.json().asArray().at(0)["language"].toString(), "es");

    // The GET form takes its text percent-encoded in q and answers inside responseData, with a
    // confidence as well as the language.
    Answer asked = ask(Ask("GET",
        "/ajax/services/language/detect?v=1.0&q=El%20perro%20come%20pan%20todos%20los%20d%C3%ADas%20en%20la%20casa%20de%20mi%20madre"));
    ASSERT_EQ(asked.status, 200) << asked.body;
    EXPECT_EQ(asked.json()["responseData"]["language"].toString(), "es");
    EXPECT_GE(asked.json()["responseData"]["confidence"].toReal(), 0.1);

    // Invalid bytes and a NUL are still detected rather than refused; the answer is "unknown".
    Answer bytes = ask(Ask("GET", "/ajax/services/language/detect?v=1.0&q=%FF%FE%00"));
    EXPECT_EQ(bytes.status, 200) << "any bytes are a text to detect";
    EXPECT_EQ(bytes.json()["responseData"]["language"].toString(), "unknown");
}

// Each case gives the expected status and a phrase that must appear in the body.
TEST_F(TranslationServiceOnLoopback, RefusalsSayWhatIsWrong)
{
    struct Case {
        const char* what;
        Ask ask;
        int status;
        const char* says;
    };
    // The 3 MiB text draws 413 however valid the rest of the JSON is; the first three cases differ
    // only in secret or Host.
    const Case cases[] = {
        { "no secret", Ask("GET", "/languages", "", ""), 403, "only the application" },
        { "another secret", Ask("GET", "/languages", "", "fedcba9876543210fedcba9876543210"), 403, "only the application" },
        { "another host name", Ask("GET", "/languages", "", kSecret, "tellora.example:80"), 403, "only the application" },
        { "unknown pair", { "POST", "/translate", R"({"q":["x"],"source":"en","target":"ja"})" }, 400,
            "no translation from en to ja is installed" },
        { "no target", { "POST", "/translate", R"({"q":["x"]})" }, 400, "no target" },
        { "not JSON", Ask("POST", "/translate", "q=x&target=es"), 400, "not a JSON object" },
        { "texts not strings", { "POST", "/translate", R"({"q":[1],"target":"es"})" }, 400, "must be a string" },
        { "unknown format", { "POST", "/translate", R"({"q":"x","target":"es","format":"pdf"})" }, 400, "unknown format" },
        { "wrong method", Ask("GET", "/translate"), 405, "does not answer GET" },
        { "unknown path", Ask("GET", "/nothing"), 404, "no such service" },
        { "a page of megabytes", { "POST", "/translate", "{\"q\":\"" + std::string(3 * 1024 * 1024, 'a') + "\",\"target\":\"es\"}" }, 413,
            "too large" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = ask(c.ask);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body;
    }
}
