#include "platform/audio/AudioSink.h"
#include "platform/audio/AudioSource.h"

#include "support/audio/NullSinkServer.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::audio;

// The sound server's client library is loaded by the first stream that opens; with no
// server at the named address both directions fail with the server's own reason, the
// usual failure a queue reports, never a crash or a library that could not be found.
TEST(PulseAudio, StreamsToAnAbsentServerFailWithTheServersReason)
{
    // A named server is never started on demand, so nothing here depends on the machine.
    const testsupport::PulseServerSetting absentServer("unix:/nonexistent/tellora-no-sound-server");

    auto sink = makePulseAudioSink("Tellora tests");
    auto playing = sink->open(16000, 1);
    auto source = makePulseAudioSource("Tellora tests");
    auto recording = source->open(16000, 1);
    for (const auto* opened : { &playing, &recording }) {
        ASSERT_FALSE(opened->ok());
        const std::string reason = opened->error().localizedDescription();
        EXPECT_EQ(reason.rfind("sound server: ", 0), 0u) << reason;
        EXPECT_EQ(reason.find("could not be loaded"), std::string::npos) << reason;
    }
    // Nothing is open, so these do nothing.
    const std::int16_t samples[2] = {};
    EXPECT_FALSE(sink->write(samples, 2).ok());
    sink->drain();
    sink->close();
    source->close();
}
