#pragma once

// TranslateServiceConfig: what the application tells the translation service when it
// starts it, as "key=value" lines on the service's standard input ended by an empty line:
// the secret every request must carry (as "Authorization: Bearer <secret>") and,
// optionally, the Apertium program and its modes folder. The standard input stays open
// afterwards; its end tells the service that the application is gone. (Standard input
// rather than arguments, so the secret never shows in the process list.)

#include "platform/foundation/Result.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace translateservice {

struct TranslateServiceConfig {
    std::string secret;
    // Empty: "apertium" from the search path, and its own modes folder.
    std::string apertiumProgram;
    std::string modesFolder;

    std::string serialized() const;
    static platform::Result<TranslateServiceConfig> parse(std::string_view lines);
    static platform::Result<TranslateServiceConfig> read(std::FILE* input);
};

}
