#pragma once

// What the benchmarks of the application's own loopback services share: a home folder of
// their own, the main run loop served until a condition holds, and a service started and
// waited for.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace bench {

// Serves the current run loop until `done` holds; false when `seconds` passed first.
inline bool serveUntil(const std::function<bool()>& done, double seconds)
{
    auto loop = platform::RunLoop::current();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 0.002, true);
    }
    return true;
}

// A fresh folder root for the program's run, this thread its main run loop; removed at the
// end.
class ServiceHome {
public:
    ServiceHome()
    {
        char pattern[] = "/tmp/tellora-bench-XXXXXX";
        m_root = ::mkdtemp(pattern);
        platform::Folders::setRoot(m_root);
        platform::RunLoop::makeCurrentThreadMain();
    }
    ~ServiceHome() { std::filesystem::remove_all(m_root); }
    ServiceHome(const ServiceHome&) = delete;
    ServiceHome& operator=(const ServiceHome&) = delete;
    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};

// Starts a local service (anything with whenReady taking a handler of `Outcome`) and
// serves the run loop until it answers; nothing when it did not within `seconds`.
template<typename Outcome, typename Service>
std::optional<Outcome> startAndWait(Service& service, double seconds = 30)
{
    std::optional<Outcome> outcome;
    service.whenReady([&outcome](const Outcome& answered) { outcome = answered; });
    serveUntil([&outcome] { return outcome.has_value(); }, seconds);
    return outcome;
}

}
