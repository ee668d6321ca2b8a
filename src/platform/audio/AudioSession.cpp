/*
 * Keeps the one process-wide audio session's state behind a single mutex: whether it is
 * initialized and active, its category, its preferred rate and its interruption listener. Setters
 * answer kAudioSessionNotInitialized until initialize() has run. A second initialize() keeps the
 * first listener. An interruption marks the session inactive on Begin, then calls the listener
 * with the lock released.
 */
#include "platform/audio/AudioSession.h"

namespace platform::audio {

AudioSession& AudioSession::shared()
{
    // A function-local static is built on the first call, and C++ makes that construction
    // thread-safe.
    static AudioSession session;
    return session;
}

OSStatus AudioSession::initialize(InterruptionListener listener)
{
    std::lock_guard lock(m_mutex);
    if (m_initialized)
        return kAudioSessionAlreadyInitialized;
    m_initialized = true;
    m_listener = std::move(listener);
    return noErr;
}

OSStatus AudioSession::setCategory(FourCharCode category)
{
    // The category is checked before the lock, so an unknown code answers kAudioParamError even
    // before initialize().
    switch (category) {
    case kAudioSessionCategory_AmbientSound:
    case kAudioSessionCategory_SoloAmbientSound:
    case kAudioSessionCategory_MediaPlayback:
    case kAudioSessionCategory_RecordAudio:
    case kAudioSessionCategory_PlayAndRecord:
        break;
    default:
        return kAudioParamError;
    }
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return kAudioSessionNotInitialized;
    m_category = category;
    return noErr;
}

OSStatus AudioSession::category(FourCharCode& out) const
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return kAudioSessionNotInitialized;
    out = m_category;
    return noErr;
}

OSStatus AudioSession::setActive(bool active)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return kAudioSessionNotInitialized;
    m_active = active;
    return noErr;
}

bool AudioSession::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

OSStatus AudioSession::setPreferredHardwareSampleRate(double rate)
{
    // Written as !(rate > 0) so that NaN is rejected along with zero and negative rates.
    if (!(rate > 0))
        return kAudioParamError;
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return kAudioSessionNotInitialized;
    m_preferredRate = rate;
    return noErr;
}

void AudioSession::interrupt(InterruptionState state)
{
    // The listener is copied under the lock and called after the lock is released, so a listener
    // that calls back into the session (setActive, say) does not deadlock on the non-recursive
    // mutex.
    InterruptionListener listener;
    {
        std::lock_guard lock(m_mutex);
        if (!m_initialized)
            return;
        // Only Begin changes m_active; after End the session stays inactive until someone calls
        // setActive(true).
        if (state == InterruptionState::Begin)
            m_active = false;
        listener = m_listener;
    }
    if (listener)
        listener(state);
}

void AudioSession::beginInterruption()
{
    interrupt(InterruptionState::Begin);
}

void AudioSession::endInterruption()
{
    interrupt(InterruptionState::End);
}

void AudioSession::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_initialized = false;
    m_active = false;
    m_category = kAudioSessionCategory_SoloAmbientSound;
    m_preferredRate = 0;
    m_listener = nullptr;
}

}
