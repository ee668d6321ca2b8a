#include "utilities/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 72;

}

bool base64EncodeWrapped(const std::uint8_t* input, std::size_t inputLength, char* output, std::size_t& outputSize)
{
    std::size_t characters = (inputLength + 2) / 3 * 4;
    std::size_t needed = characters / kLineLength * (kLineLength + 2) + characters % kLineLength;
    if (outputSize < needed)
        return false;
    outputSize = needed;

    std::size_t out = 0;
    auto breakLineWhenFull = [&] {
        if (out % (kLineLength + 2) == kLineLength) {
            output[out++] = '\r';
            output[out++] = '\n';
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= inputLength; i += 3) {
        std::uint32_t group = std::uint32_t(input[i]) << 16 | std::uint32_t(input[i + 1]) << 8 | input[i + 2];
        output[out++] = kAlphabet[group >> 18 & 63];
        output[out++] = kAlphabet[group >> 12 & 63];
        output[out++] = kAlphabet[group >> 6 & 63];
        output[out++] = kAlphabet[group & 63];
        breakLineWhenFull();
    }
    std::size_t left = inputLength - i;
    if (left) {
        std::uint32_t group = std::uint32_t(input[i]) << 16 | (left == 2 ? std::uint32_t(input[i + 1]) << 8 : 0);
        output[out++] = kAlphabet[group >> 18 & 63];
        output[out++] = kAlphabet[group >> 12 & 63];
        output[out++] = left == 2 ? kAlphabet[group >> 6 & 63] : '=';
        output[out++] = '=';
        breakLineWhenFull();
    }
    return true;
}
