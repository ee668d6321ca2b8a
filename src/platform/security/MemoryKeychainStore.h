#pragma once

// A keychain that lives only as long as the process: what tests install.

#include "platform/security/ListKeychainStore.h"

namespace platform {

class MemoryKeychainStore final : public ListKeychainStore { };

}
