/*
 * Writes each message as one line, to the sink from setLogSink when one is set and otherwise to
 * stderr with a fixed prefix; one mutex guards both the sink and the write, so lines from
 * different threads never interleave.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::function<void(std::string_view)>& logSink()
{
    static std::function<void(std::string_view)> sink;
    return sink;
}
}

void log(std::string_view message)
{
    // Embedded newlines would split one message over several lines.
    std::string line(message);
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::lock_guard lock(logMutex());
    if (logSink()) {
        // The sink runs while the log mutex is held, so a sink that calls log() itself would
        // deadlock on this non-recursive mutex.
        logSink()(line);
        return;
    }
    std::fprintf(stderr, "tellora: %s\n", line.c_str());
}

void setLogSink(std::function<void(std::string_view)> sink)
{
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

}
