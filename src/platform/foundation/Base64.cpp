/*
 * Wraps OpenSSL's EVP block coder. Encoding runs in chunks so lengths fit its int counts. Decoding
 * checks the alphabet and the padding first, then trims the zero bytes the padding stands for. The
 * wrapped form encodes one line and copies it out in 72-character lines, each full one followed by
 * CR LF.
 */
#include "platform/foundation/Base64.h"

#include "platform/foundation/CryptoLibrary.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

// Set up when the program starts (see CryptoLibrary.h).
[[maybe_unused]] static const bool kBase64CryptoReady = (platform::setUpCryptoLibrary(), true);

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isAlphabet(char c)
{
    return c != '\0' && std::strchr(kAlphabet, c) != nullptr;
}

}

std::string base64Encode(const std::uint8_t* bytes, std::size_t length)
{
    // OpenSSL counts in int; longer input goes in whole groups of three bytes.
    constexpr std::size_t kChunk = 3 << 20;
    // Room for the text plus the terminating zero EVP_EncodeBlock writes; e.g. 5 bytes take 4 * 2
    // + 1 = 9, resized to 8 at the end.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    std::size_t written = 0;
    // Chunks of 3 MiB are a multiple of three, so only the last can carry padding, and each
    // chunk's text starts over the previous one's terminating zero.
    for (std::size_t offset = 0; offset < length; offset += kChunk) {
        int part = static_cast<int>(std::min(kChunk, length - offset));
        written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written), bytes + offset, part));
    }
    text.resize(written);
    return text;
}

std::string base64Encode(const Data& bytes)
{
    return base64Encode(bytes.data(), bytes.size());
}

std::optional<Data> base64Decode(std::string_view text)
{
    if (text.size() % 4)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    // OpenSSL reads "=" as a zero digit anywhere; only the trailing padding may hold it.
    if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), isAlphabet))
        return std::nullopt;
    if (text.empty())
        return Data {};
    Data bytes(text.size() / 4 * 3 + 1);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock also counts the zero bytes the padding stands for; e.g. "TWE=" yields 3, and
    // taking one off for the padding leaves 2.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}

bool base64EncodeWrapped(const std::uint8_t* input, std::size_t inputLength, char* output, std::size_t& outputSize)
{
    constexpr std::size_t kLineLength = 72;
    std::size_t characters = (inputLength + 2) / 3 * 4;
    // Each full line of 72 takes 74 with CR LF, the rest as is; e.g. 100 bytes give 136
    // characters, so 74 + 64 = 138.
    std::size_t needed = characters / kLineLength * (kLineLength + 2) + characters % kLineLength;
    if (outputSize < needed)
        return false;
    outputSize = needed;

    std::string line = platform::base64Encode(input, inputLength);
    std::size_t out = 0;
    for (std::size_t i = 0; i < line.size(); i += kLineLength) {
        std::size_t part = std::min(kLineLength, line.size() - i);
        std::copy_n(line.data() + i, part, output + out);
        out += part;
        if (part == kLineLength) {
            output[out++] = '\r';
            output[out++] = '\n';
        }
    }
    return true;
}
