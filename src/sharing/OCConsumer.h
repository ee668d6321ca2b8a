#pragma once

// OCConsumer: the application's OAuth consumer at one service, its key and secret (from
// the settings; the secret is never logged).

#include <string>

struct OCConsumer {
    std::string key;
    std::string secret;
};
