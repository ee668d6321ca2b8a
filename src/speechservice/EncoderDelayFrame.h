#pragma once

// The frame that starts each MP3 sound the service makes: an empty layer III frame holding
// an "Info" header and the encoder's tag, whose field for the encoder's delay says how many
// samples of silence the encoder put in front of the voice, so that a player can leave them
// out (with the decoder's own delay of 529 samples). The sound is sent while it is made, so
// the padding at its end is not known yet and written as 0, and no frame count is given.

#include <string>

namespace speechservice {

// The frame for a mono stream at `sampleRate` (an MPEG-1, 2 or 2.5 layer III rate) whose
// encoder delays it by `encoderDelay` samples; empty for a rate layer III does not have.
std::string encoderDelayFrame(int sampleRate, int encoderDelay, const char* encoderName);

}
