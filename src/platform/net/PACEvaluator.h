#pragma once

// PACEvaluator: runs a proxy auto-configuration script for one URL and returns its
// answer list (PACAnswer). A script is code fetched from elsewhere, so it never runs in
// this process: each evaluation starts the sandboxed helper (tellora-pac-helper) over a
// socket pair, answers the helper's name look-ups itself (a bounded number, each bounded
// in time, IPv4 only), and kills the helper when the wall-clock limit passes. The helper
// adds its own CPU and memory limits. Any failure (no helper, a script error, a limit
// reached, an answer that does not parse) is an error; the caller then goes direct.
//
// The evaluation blocks its caller; the HTTP client runs it off its network thread.

#include "platform/foundation/Result.h"
#include "platform/net/PACAnswer.h"
#include "platform/net/URL.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

class PACEvaluator {
public:
    struct Limits {
        double wallSeconds { 5.0 };
        int cpuSeconds { 2 };
        std::size_t memoryBytes { 64 * 1024 * 1024 };
        std::size_t maxScriptBytes { 1024 * 1024 };
        int maxLookups { 32 };
        double lookupSeconds { 2.0 };
    };

    static Result<std::vector<PACAnswer>> evaluate(const std::string& script, const URL& url, const Limits& limits);
    static Result<std::vector<PACAnswer>> evaluate(const std::string& script, const URL& url) { return evaluate(script, url, Limits {}); }

    // The helper's path: the setting "proxy.pacHelper" when set, else beside the running
    // executable, else where the build put it.
    static std::string helperPath();
    // The address myIpAddress() answers: the first IPv4 address of an interface that is
    // up and not the loopback, else 127.0.0.1.
    static std::string localAddress();
    // An IPv4 address for a host name within `seconds`; an IPv4 literal is itself.
    static std::optional<std::string> resolveIPv4(const std::string& host, double seconds);
};

}
