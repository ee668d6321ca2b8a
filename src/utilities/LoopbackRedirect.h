#pragma once

// LoopbackRedirect: an address on 127.0.0.1 that answers a browser with a redirect to
// `target`. The browser is started on this address instead of on `target`, so what the
// target carries (a link's state) never shows on the browser's command line, which every
// process of the machine can read. The address's path is 128 random bits; only a
// connection made by a process of this user is answered (the kernel's socket table names
// each socket's owner); the redirect is given once, and every later request is told the
// address is gone. It listens on the run loop that started it until it is dropped.

#include "platform/foundation/Result.h"

#include <memory>
#include <string>

class LoopbackRedirect {
public:
    static platform::Result<std::unique_ptr<LoopbackRedirect>> start(std::string target);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    // "http://127.0.0.1:<port>/<random>".
    const std::string& address() const;
    // Whether the redirect has been given.
    bool wasTaken() const;

private:
    struct State;
    explicit LoopbackRedirect(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
