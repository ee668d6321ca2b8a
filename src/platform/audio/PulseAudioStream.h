#pragma once

// Opening a stream of the desktop's sound server for interleaved signed 16-bit samples,
// shared by the sound server's sink (playback) and source (record).

#include "platform/foundation/Result.h"

#include <pulse/simple.h>

#include <cstdint>
#include <string>

namespace platform::audio {

Result<void> openPulseStream(const std::string& name, pa_stream_direction_t direction, const char* description, std::uint32_t sampleRate,
    std::uint32_t channels, pa_simple*& out);

// "sound server: <the server's reason>".
Error pulseError(int error);

}
