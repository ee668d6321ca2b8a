#pragma once

// SingleInstance: one running instance of the application per data folder on the
// desktop's session bus (a GApplication that is never run, only registered). The first
// process to register is the primary one: it hears the addresses and files that later
// starts hand over (its own command line's, or the desktop's when it opens a file or a
// link with the application) and is told to show itself when one is started with none. A
// later process hands its arguments over and ends. Without a session bus every process is
// a primary one.
//
// Which process is the primary one is decided before (app::LibraryLock); a later process
// does not register at all. It only leaves its message on the bus for the primary one,
// without waiting for an answer: a primary one too busy to answer takes it once it can.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gtk {

class SingleInstance {
public:
    // `id` is a D-Bus name ("org.tellora.Tellora").
    explicit SingleInstance(const std::string& id);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool isPrimary() const;

    // For a later process: hands the URIs to the primary one of `id` (or asks it to show
    // itself when there are none) and waits until they are sent, not until they are taken.
    enum class Delivery { Sent, NobodyListening, Failed };
    static Delivery handOver(const std::string& id, const std::vector<std::string>& uris);

    // The primary one hears handed-over URIs and requests to show itself.
    void setOpenHandler(std::function<void(const std::vector<std::string>& uris)> handler);
    void setActivateHandler(std::function<void()> handler);

    // The instance's name for a data folder: the default name for the default folder, a
    // name of its own for any other.
    static std::string idForHome(const std::string& home);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
