#include "platform/audio/PulseAudioStream.h"

#include "platform/foundation/SharedLibrary.h"

namespace platform::audio {

namespace {

Result<void> bindPulseAudio(const SharedLibrary& library, PulseAudioFunctions& functions)
{
    // pa_strerror and pa_sample_spec_valid live in the client library the simple API
    // depends on; a look-up through this handle finds them there.
    TRY(library.resolve(functions.simpleNew, TELLORA_SYMBOL(pa_simple_new)));
    TRY(library.resolve(functions.simpleFree, TELLORA_SYMBOL(pa_simple_free)));
    TRY(library.resolve(functions.simpleRead, TELLORA_SYMBOL(pa_simple_read)));
    TRY(library.resolve(functions.simpleWrite, TELLORA_SYMBOL(pa_simple_write)));
    TRY(library.resolve(functions.simpleDrain, TELLORA_SYMBOL(pa_simple_drain)));
    TRY(library.resolve(functions.simpleFlush, TELLORA_SYMBOL(pa_simple_flush)));
    TRY(library.resolve(functions.simpleGetLatency, TELLORA_SYMBOL(pa_simple_get_latency)));
    TRY(library.resolve(functions.strerror, TELLORA_SYMBOL(pa_strerror)));
    return library.resolve(functions.sampleSpecValid, TELLORA_SYMBOL(pa_sample_spec_valid));
}

constinit LibraryFunctions<PulseAudioFunctions> pulseAudioLibrary(TELLORA_PULSE_SONAME, bindPulseAudio);

}

Error pulseError(const PulseAudioFunctions& functions, int error)
{
    return Error::withDescription(std::string("sound server: ") + functions.strerror(error));
}

Result<void> openPulseStream(const std::string& name, pa_stream_direction_t direction, const char* description, std::uint32_t sampleRate,
    std::uint32_t channels, PulseStream& out)
{
    out = {};
    const auto& loaded = pulseAudioLibrary.get();
    if (!loaded)
        return Error::withDescription("sound server: " + loaded.error().localizedDescription());
    const PulseAudioFunctions& functions = *loaded;
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = sampleRate;
    spec.channels = std::uint8_t(channels);
    if (channels > 255 || !functions.sampleSpecValid(&spec))
        return Error::withDescription("sound server: unsupported sample format");
    // Played sound is asked for a short buffer: by default the server holds about two
    // seconds, so a pause would go on speaking and the avatar's mouth would run ahead of the
    // voice it follows.
    pa_buffer_attr attributes {};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(double(sampleRate) * channels * sizeof(std::int16_t) * kPlaybackTargetLatency);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(-1);
    const pa_buffer_attr* requested = direction == PA_STREAM_PLAYBACK ? &attributes : nullptr;
    int error = 0;
    pa_simple* stream = functions.simpleNew(nullptr, name.c_str(), direction, nullptr, description, &spec, nullptr, requested, &error);
    if (!stream)
        return pulseError(functions, error);
    out = { &functions, stream };
    return {};
}

void closePulseStream(PulseStream& stream)
{
    if (stream.stream)
        stream.functions->simpleFree(stream.stream);
    stream = {};
}
}
