#pragma once

// SpeechPlayback: the playing side of read-aloud that the main screen controller holds.
// One AudioStreamer plays the current part and is observed under "isPlaying"; a streamer
// that a newer part of the same speech replaced stays observed in `stopping` until its end
// has been reported, so that the end still reaches the end-of-part handler. The viseme timer reads the
// streamer's level on the main run loop 350 times a second while speech plays.

#include "platform/foundation/ObservableProperty.h"
#include "platform/foundation/RunLoop.h"

#include <memory>
#include <optional>
#include <vector>

class AudioStreamer;

struct SpeechPlayback {
    struct Observed {
        std::shared_ptr<AudioStreamer> streamer;
        platform::PropertyObservation observation;
    };

    static constexpr double kVisemeInterval = 1.0 / 350.0;

    std::shared_ptr<AudioStreamer> streamer;
    platform::PropertyObservation observation;
    std::vector<Observed> stopping;
    platform::Timer visemeTimer;
    // Pause was pressed while no streamer existed: resuming starts the streamer.
    bool pausedBeforeStreamer { false };
};

// The mouth shape for an average sound level (0.0 .. 1.0); nothing below 0.05, which
// covers the -1.0 of a streamer that does not play.
struct VisemeStep {
    int viseme;
    float strength;
};
std::optional<VisemeStep> visemeLevelMap(double level);
