#pragma once

// ServiceConfig: what the application tells the speech service when it starts it, as
// "key=value" lines on the service's standard input ended by an empty line: the message
// page's name, the client code and trailer token every message must carry, the folder
// for the sounds and the secret every request must carry. The standard input stays open afterwards; its end tells the
// service that the application is gone. (Standard input rather than arguments, so the
// secret never shows in the process list.)

#include "platform/foundation/Result.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace speechservice {

struct ServiceConfig {
    std::string messagePage;
    std::string clientCode;
    std::string trailerToken;
    std::string soundsFolder;
    // This start's secret, which every request must carry (LoopbackGuard).
    std::string secret;

    // The lines the application writes.
    std::string serialized() const;
    static platform::Result<ServiceConfig> parse(std::string_view lines);
    // Reads the lines up to the empty one from `input`.
    static platform::Result<ServiceConfig> read(std::FILE* input);
};

}
