#pragma once

// CookieSyncWebKit: one cookie store for the application and its web views. The cookie
// jar is the store (it persists); the engine's cookie manager is kept the same as it, both
// ways: what the jar stores or deletes (the network layer's responses, the application's
// own deletions) is given to the engine, and what the engine's pages set or expire is
// written to the jar. Removing every cookie from the jar clears the engine's too.
//
// A cookie the engine never reported having (it refused it, or has not taken it yet) is
// never deleted from the jar because the engine lacks it.

#include <memory>

namespace platform::net {
class CookieJar;
}

namespace platform::gtk {

class CookieSyncWebKit {
public:
    explicit CookieSyncWebKit(net::CookieJar& jar);
    ~CookieSyncWebKit();
    CookieSyncWebKit(const CookieSyncWebKit&) = delete;
    CookieSyncWebKit& operator=(const CookieSyncWebKit&) = delete;

    // Whether every change is through both ways (nothing given to the engine or asked of
    // it is still on its way).
    bool isSettled() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}
