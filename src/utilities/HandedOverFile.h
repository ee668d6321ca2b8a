#pragma once

// HandedOverFile: reads a file a person handed to the application (from the desktop or
// the command line) without trusting what lies at its name. Only a regular file is read:
// a pipe, a device or a folder is refused before a byte is read, so nothing can hold the
// reader or feed it without end. No part of the path is followed if it is a symbolic
// link: a link in the file's place, or a folder on the way that is one, could lead to a
// key or a device, so such a path is refused with a message naming the link. The size is
// checked before reading, and the read itself
// runs on a worker within a time limit, so a slow disk never holds up the run loop.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class HandedOverFile {
public:
    // The error codes of a refusal the person is told about (other failures, a missing
    // file, carry the system's error).
    enum Refusal : long { NotARegularFile = 1, ReachedThroughALink = 2, TooLarge = 3, TookTooLong = 4 };
    static constexpr const char* kErrorDomain = "HandedOverFile";

    // The checks and the read on the calling thread.
    static platform::Result<platform::Data> readNow(const std::string& path, std::size_t maxBytes);

    // Reads on a worker; `done` runs once on the calling run loop with the bytes or the
    // refusal, after `timeLimit` seconds (the run loop's clock) at the latest, unless
    // `guard` has expired by then.
    using Completion = std::function<void(platform::Result<platform::Data>)>;
    static void read(const std::string& path, std::size_t maxBytes, double timeLimit, std::weak_ptr<const void> guard, Completion done);
    // How many readings started on this thread's run loops have not ended yet.
    static int readingsUnderway();
};
