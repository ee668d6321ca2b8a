#pragma once

// A sentence spoken by the application's own speech service, as a microphone would hear
// it: the service's MP3 decoded and brought to the recorder's 8000 samples a second. The
// recognition tests feed it to the recorder or encode it as the recorder does, so that
// what is recognised is real speech and nothing kept in the tree.

#include "speech/LocalSpeechService.h"
#include "speech/SpeexEncoder.h"

#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <mpg123.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace speechtest {

// Ordinary words the recogniser's US English model hears well from the synthesiser's
// plain American voice.
inline constexpr const char* kSpokenSentence = "I would like a cup of coffee please";

namespace spoken {

// `seconds` bounds a failing run only: recognition under the sanitizers on a busy machine
// can take tens of seconds before its first byte.
inline std::optional<std::string> fetch(const std::string& url, const std::string& method, const std::string& body, double seconds = 30)
{
    auto parsed = platform::net::URL::parse(url);
    if (!parsed)
        return std::nullopt;
    platform::net::URLRequest request(*parsed);
    request.setHTTPMethod(method);
    request.setHTTPBody(platform::Data(body.begin(), body.end()));
    request.setTimeoutInterval(seconds);
    LocalSpeechService::authorize(request);
    auto result = platform::net::URLConnection::sendSynchronousRequest(request);
    if (!result.response || result.response->statusCode() != 200)
        return std::nullopt;
    return std::string(result.data.begin(), result.data.end());
}

inline std::vector<std::int16_t> decodeMP3(const std::string& bytes, long& rate)
{
    std::vector<std::int16_t> samples;
    mpg123_init();
    int error = 0;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error), mpg123_delete);
    if (!handle || mpg123_open_feed(handle.get()) != MPG123_OK)
        return {};
    std::vector<unsigned char> out(65536);
    std::size_t done = 0;
    int status
        = mpg123_decode(handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data(), out.size(), &done);
    for (;;) {
        if (status == MPG123_NEW_FORMAT) {
            int channels = 0, encoding = 0;
            mpg123_getformat(handle.get(), &rate, &channels, &encoding);
        }
        const auto* pcm = reinterpret_cast<const std::int16_t*>(out.data());
        samples.insert(samples.end(), pcm, pcm + done / 2);
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            break;
        status = mpg123_decode(handle.get(), nullptr, 0, out.data(), out.size(), &done);
    }
    return samples;
}

}

// The running local service ("127.0.0.1:<port>") speaks `sentence` in its plain American
// voice; the answer is that speech at 8000 samples a second, or nothing.
inline std::vector<std::int16_t> spokenBy(const std::string& host, const std::string& sentence = kSpokenSentence)
{
    const std::string page = "http://" + host + "/47c2d9a0e13b58.html";
    auto id = spoken::fetch(page, "POST", "_9627500482794_QRV83_83b91c07fa462_");
    if (!id || id->find("|||") == std::string::npos)
        return {};
    auto reply = spoken::fetch(page, "POST", "_7972882937251_" + id->substr(0, id->find("|||")) + "|" + sentence + "_83b91c07fa462_");
    if (!reply || reply->find("|||") == std::string::npos)
        return {};
    auto sound = spoken::fetch(reply->substr(reply->find("|||") + 3), "GET", {});
    if (!sound)
        return {};
    long rate = 0;
    std::vector<std::int16_t> samples = spoken::decodeMP3(*sound, rate);
    if (samples.empty() || rate <= 0)
        return {};
    int error = 0;
    std::unique_ptr<SpeexResamplerState, void (*)(SpeexResamplerState*)> resampler(
        speex_resampler_init(1, spx_uint32_t(rate), SpeexEncoder::kSampleRate, 8, &error), speex_resampler_destroy);
    std::vector<std::int16_t> narrow(samples.size() * SpeexEncoder::kSampleRate / std::size_t(rate) + 64);
    spx_uint32_t inLength = spx_uint32_t(samples.size());
    spx_uint32_t outLength = spx_uint32_t(narrow.size());
    speex_resampler_process_int(resampler.get(), 0, samples.data(), &inLength, narrow.data(), &outLength);
    narrow.resize(outLength);
    return narrow;
}

// The samples as the recorder's encoder uploads them.
inline platform::Data speexRecording(const std::vector<std::int16_t>& samples)
{
    SpeexEncoder encoder;
    if (!encoder.audioEncoderStart() || !encoder.audioEncoderEncodeSamples(samples.data(), samples.size())
        || !encoder.audioEncoderFinish(true))
        return {};
    return encoder.encodedData();
}

// The share of the said sentence's words that were heard, whatever their case and order.
inline double wordOverlap(const std::string& said, const std::string& heard)
{
    auto words = [](const std::string& text) {
        std::string lower;
        for (char c : text)
            lower += std::isalpha(static_cast<unsigned char>(c)) || c == '\'' ? char(std::tolower(static_cast<unsigned char>(c))) : ' ';
        std::istringstream stream(lower);
        std::vector<std::string> list;
        for (std::string word; stream >> word;)
            list.push_back(word);
        return list;
    };
    const auto saidWords = words(said);
    const auto heardWords = words(heard);
    const std::set<std::string> heardSet(heardWords.begin(), heardWords.end());
    if (saidWords.empty())
        return 0;
    std::size_t found = 0;
    for (const auto& word : saidWords)
        found += heardSet.contains(word);
    return double(found) / double(saidWords.size());
}

}
