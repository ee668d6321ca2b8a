#pragma once

// Base64 with the standard alphabet and "=" padding, on OpenSSL's coder. One line by
// default; the request signers' form breaks it with a carriage return and line feed after
// every 72 characters.

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string base64Encode(const std::uint8_t* bytes, std::size_t length);
std::string base64Encode(const Data& bytes);

// Strict: a multiple of four characters of the alphabet, with at most two "=" at the end.
std::optional<Data> base64Decode(std::string_view text);

}

// Encodes `inputLength` bytes into `output`, wrapped after every 72 characters.
// `outputSize` gives the room in `output`; when it is too small nothing is written and false
// is returned. Otherwise `outputSize` becomes the number of characters written (no
// terminating zero) and true is returned.
bool base64EncodeWrapped(const std::uint8_t* input, std::size_t inputLength, char* output, std::size_t& outputSize);
