#pragma once

// The keychain's items as one block of bytes, for the stores that keep them all together
// (the encrypted file, the secret service). Reading checks every length against what is
// left, so a damaged block gives an error, never a partial list.

#include "platform/foundation/Result.h"
#include "platform/security/Keychain.h"

#include <span>
#include <vector>

namespace platform {

class KeychainArchive {
public:
    static Data encode(const std::vector<KeychainItem>&);
    static Result<std::vector<KeychainItem>> decode(std::span<const std::uint8_t>);
};

}
