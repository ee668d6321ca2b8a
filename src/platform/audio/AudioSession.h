#pragma once

// AudioSession: the application's one audio session. It is initialised once with an
// interruption listener, given a category (ambient sound that mixes with others, media
// playback, recording) and made active or inactive. Calls answer a status as the
// device's session did: kAudioSessionNotInitialized before initialize(),
// kAudioSessionAlreadyInitialized for a second initialize().
//
// Nothing on this desktop interrupts the session; beginInterruption()/endInterruption()
// deliver the listener's two calls for whoever does (and for tests).

#include "platform/audio/AudioTypes.h"

#include <functional>
#include <mutex>

namespace platform::audio {

inline constexpr FourCharCode kAudioSessionCategory_AmbientSound = fourCC("ambi");
inline constexpr FourCharCode kAudioSessionCategory_SoloAmbientSound = fourCC("solo");
inline constexpr FourCharCode kAudioSessionCategory_MediaPlayback = fourCC("medi");
inline constexpr FourCharCode kAudioSessionCategory_RecordAudio = fourCC("reca");
inline constexpr FourCharCode kAudioSessionCategory_PlayAndRecord = fourCC("plar");

enum class InterruptionState { Begin = 1, End = 0 };

class AudioSession {
public:
    using InterruptionListener = std::function<void(InterruptionState)>;

    static AudioSession& shared();

    OSStatus initialize(InterruptionListener listener);
    OSStatus setCategory(FourCharCode category);
    OSStatus category(FourCharCode& out) const;
    OSStatus setActive(bool active);
    bool isActive() const;
    OSStatus setPreferredHardwareSampleRate(double rate);

    void beginInterruption();
    void endInterruption();

    // Forgets everything, as at process start (tests).
    void resetForTesting();

private:
    void interrupt(InterruptionState state);

    mutable std::mutex m_mutex;
    bool m_initialized { false };
    bool m_active { false };
    FourCharCode m_category { kAudioSessionCategory_SoloAmbientSound };
    double m_preferredRate { 0 };
    InterruptionListener m_listener;
};

}
