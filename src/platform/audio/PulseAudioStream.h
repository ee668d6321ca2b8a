#pragma once

// Opening a stream of the desktop's sound server for interleaved signed 16-bit samples,
// shared by the sound server's sink (playback) and source (record). The server's client
// library is loaded when the first stream opens, not when the program starts.

#include "platform/foundation/Result.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdint>
#include <string>

namespace platform::audio {

// The client library's functions the sink and the source call.
struct PulseAudioFunctions {
    decltype(&::pa_simple_new) simpleNew {};
    decltype(&::pa_simple_free) simpleFree {};
    decltype(&::pa_simple_read) simpleRead {};
    decltype(&::pa_simple_write) simpleWrite {};
    decltype(&::pa_simple_drain) simpleDrain {};
    decltype(&::pa_simple_flush) simpleFlush {};
    decltype(&::pa_simple_get_latency) simpleGetLatency {};
    decltype(&::pa_strerror) strerror {};
    decltype(&::pa_sample_spec_valid) sampleSpecValid {};
};

// A stream to the server, and the functions that work on it; both empty until opened.
struct PulseStream {
    const PulseAudioFunctions* functions { nullptr };
    pa_simple* stream { nullptr };
};

// Opens `out` (a failure leaves it empty). A client library that cannot be loaded is
// reported as the server's error.
// The buffering asked for played sound, in seconds: what a pause lets through at most.
inline constexpr double kPlaybackTargetLatency = 0.1;

Result<void> openPulseStream(const std::string& name, pa_stream_direction_t direction, const char* description, std::uint32_t sampleRate,
    std::uint32_t channels, PulseStream& out);

// Frees an open stream and empties it.
void closePulseStream(PulseStream& stream);

// "sound server: <the server's reason>".
Error pulseError(const PulseAudioFunctions& functions, int error);
}
