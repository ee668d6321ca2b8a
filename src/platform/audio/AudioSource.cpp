/*
 * Chooses input sources and implements ScriptedSource for tests. makeInputSource() asks the
 * installed factory, and otherwise uses the sound server's source. A ScriptedSource reads from a
 * shared Script: tests push samples into a queue, and a read waits, under the Script's mutex and
 * condition variable, until the whole request is there or the source is unplugged or interrupted.
 * Reads that are waiting are counted so that waitForStarvedRead() can see them.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <chrono>

namespace platform::audio {

namespace {

std::mutex s_inputSourceFactoryMutex;
AudioSourceFactory s_inputSourceFactory;

}

void setInputSourceFactory(AudioSourceFactory factory)
{
    std::lock_guard lock(s_inputSourceFactoryMutex);
    s_inputSourceFactory = std::move(factory);
}

std::unique_ptr<AudioSource> makeInputSource()
{
    {
        std::lock_guard lock(s_inputSourceFactoryMutex);
        // The factory runs while the lock is held, so it must not call setInputSourceFactory() or
        // makeInputSource().
        if (s_inputSourceFactory)
            return s_inputSourceFactory();
    }
    return makePulseAudioSource("Tellora");
}

void ScriptedSource::Script::failOpen(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_openFailure = std::move(reason);
}

void ScriptedSource::Script::push(const std::vector<std::int16_t>& samples)
{
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    m_changed.notify_all();
}

void ScriptedSource::Script::unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
    m_changed.notify_all();
}

bool ScriptedSource::Script::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool ScriptedSource::Script::wasClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::uint32_t ScriptedSource::Script::sampleRate() const
{
    std::lock_guard lock(m_mutex);
    return m_sampleRate;
}

bool ScriptedSource::Script::waitForStarvedRead(double seconds) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_starved > 0; });
}

Result<void> ScriptedSource::open(std::uint32_t sampleRate, std::uint32_t channels)
{
    std::lock_guard lock(m_script->m_mutex);
    // The reason stays set, so every later open fails as well, not only the next one.
    if (!m_script->m_openFailure.empty())
        return Error::withDescription(m_script->m_openFailure);
    m_script->m_open = true;
    // Opening clears an earlier interrupt, so a reopened source reads again.
    m_script->m_interrupted = false;
    m_script->m_sampleRate = sampleRate;
    // A channel count of 0 is taken as 1, so a read always wants frames × at least one sample.
    m_channels = std::max<std::uint32_t>(channels, 1);
    return {};
}

Result<void> ScriptedSource::read(std::int16_t* samples, std::size_t frames)
{
    Script& s = *m_script;
    // For example, 256 stereo frames want 512 samples.
    const std::size_t wanted = frames * m_channels;
    std::unique_lock lock(s.m_mutex);
    auto ready = [&] { return s.m_unplugged || s.m_interrupted || s.m_samples.size() >= wanted; };
    // A read counts as starved only when too few samples are queued; the notify wakes
    // waitForStarvedRead().
    if (!ready()) {
        ++s.m_starved;
        s.m_changed.notify_all();
        bool arrived = s.m_changed.wait_for(lock, std::chrono::duration<double>(s.maxWaitSeconds), ready);
        --s.m_starved;
        if (!arrived)
            return Error::withDescription("scripted source: no sound arrived");
    }
    // Unplugging and interrupting win over queued samples: the read fails even when enough samples
    // are there.
    if (s.m_unplugged)
        return Error::withDescription("scripted source: the input device is gone");
    if (s.m_interrupted)
        return Error::withDescription("scripted source: interrupted");
    // Samples leave the front of the queue in the order they were pushed; any left over wait for
    // the next read.
    std::copy_n(s.m_samples.begin(), wanted, samples);
    s.m_samples.erase(s.m_samples.begin(), s.m_samples.begin() + std::ptrdiff_t(wanted));
    return {};
}

void ScriptedSource::interrupt()
{
    std::lock_guard lock(m_script->m_mutex);
    m_script->m_interrupted = true;
    m_script->m_changed.notify_all();
}

void ScriptedSource::resume()
{
    std::lock_guard lock(m_script->m_mutex);
    // There is no notify here because no read waits for an interrupt to clear.
    m_script->m_interrupted = false;
}

void ScriptedSource::close()
{
    std::lock_guard lock(m_script->m_mutex);
    m_script->m_open = false;
    m_script->m_closed = true;
    m_script->m_changed.notify_all();
}

}
