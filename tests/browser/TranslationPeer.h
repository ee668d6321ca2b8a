#pragma once

// The translation service the page translation tests talk to: a loopback server speaking
// the translation REST interface in a fixed pseudo-language (every text's words in
// reverse order), and a language detector whose answer the test sets.

#include "peers/OriginServer.h"

#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"

#include <sstream>
#include <string>
#include <vector>

namespace translationtest {

inline std::string reversedWords(const std::string& text)
{
    std::istringstream words(text);
    std::vector<std::string> list;
    for (std::string word; words >> word;)
        list.insert(list.begin(), word);
    std::string result;
    for (const auto& word : list)
        result += (result.empty() ? "" : " ") + word;
    return result;
}

// The answer to POST /translate: 400 unless the body holds texts, a target and source "auto".
inline peers::Answer translateAnswer(const peers::RecordedRequest& request)
{
    platform::Data body(request.body.begin(), request.body.end());
    auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(body);
    if (request.method != "POST" || !object || !(*object)["q"].isArray() || !(*object)["target"].isString()
        || (*object)["source"].toString() != "auto")
        return peers::Answer::statusOnly(400, "{\"error\":\"bad request\"}");
    platform::Array translated;
    for (const auto& text : (*object)["q"].asArray())
        translated.emplace_back(reversedWords(text.toString()));
    auto json = LJSONSerializer::serializer()->serializeObject_error(
        platform::Value(platform::Dictionary { { "translatedText", platform::Value(translated) } }));
    return peers::Answer::text(json.value_or("{}"), "application/json");
}

// host:port of the server, as the settings name a service.
inline std::string hostOf(const peers::OriginServer& server)
{
    return "127.0.0.1:" + std::to_string(server.port());
}

}
