#pragma once

// Base64 with the standard alphabet and "=" padding, a carriage return and line feed
// after every 72 output characters, as the request signers write their signatures.

#include <cstddef>
#include <cstdint>

// Encodes `inputLength` bytes into `output`. `outputSize` gives the room in `output`;
// when it is too small nothing is written and false is returned. Otherwise `outputSize`
// becomes the number of characters written (no terminating zero) and true is returned.
bool base64EncodeWrapped(const std::uint8_t* input, std::size_t inputLength, char* output, std::size_t& outputSize);
