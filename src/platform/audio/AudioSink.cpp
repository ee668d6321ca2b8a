/*
 * Chooses output sinks and implements the recording sink used by tests. makeOutputSink() asks the
 * installed factory. Without one, it returns a FallbackSink that decides between the sound server
 * and a NullSink at open(). RecordingSink keeps all its state in a shared Record, guarded by one
 * mutex and one condition variable. Each write is counted as arrived, may wait at a gate that
 * allowWrites() or releaseAll() opens, then appends its samples. Test threads wait on the same
 * condition variable through waitForWrites() and waitForHeldWrite().
 */
#include "platform/audio/AudioSink.h"

#include <chrono>

namespace platform::audio {

namespace {

std::mutex s_factoryMutex;
AudioSinkFactory s_factory;

// The sound server's sink when one answers at open(); otherwise everything goes to the null
// sink, so that a machine without sound still reads aloud (silently).
class FallbackSink final : public AudioSink {
public:
    Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override
    {
        // A fresh server sink is made on every open. If it fails to open, a NullSink takes its
        // place, and that sink's open always succeeds.
        m_sink = makePulseAudioSink("Tellora");
        if (!m_sink->open(sampleRate, channels).ok())
            m_sink = std::make_unique<NullSink>();
        return m_sink->open(sampleRate, channels);
    }
    // These forward to the sink chosen by open(), so they require open() to have run first.
    Result<void> write(const std::int16_t* samples, std::size_t frames) override { return m_sink->write(samples, frames); }
    void discard() override { m_sink->discard(); }
    void drain() override { m_sink->drain(); }
    void close() override
    {
        if (m_sink)
            m_sink->close();
    }

private:
    std::unique_ptr<AudioSink> m_sink;
};

}

void setOutputSinkFactory(AudioSinkFactory factory)
{
    std::lock_guard lock(s_factoryMutex);
    s_factory = std::move(factory);
}

std::unique_ptr<AudioSink> makeOutputSink()
{
    {
        std::lock_guard lock(s_factoryMutex);
        // The factory runs while s_factoryMutex is held, so a factory must not itself call
        // setOutputSinkFactory() or makeOutputSink().
        if (s_factory)
            return s_factory();
    }
    return std::make_unique<FallbackSink>();
}

Result<void> RecordingSink::open(std::uint32_t sampleRate, std::uint32_t channels)
{
    std::lock_guard lock(m_record->m_mutex);
    m_record->m_sampleRate = sampleRate;
    m_record->m_channels = channels;
    m_record->m_open = true;
    m_record->m_changed.notify_all();
    return {};
}

Result<void> RecordingSink::write(const std::int16_t* samples, std::size_t frames)
{
    std::unique_lock lock(m_record->m_mutex);
    Record& r = *m_record;
    // m_arrived counts a write before the gate, so waitForWrites() also sees writes that are being
    // held; m_writes counts only writes that got through.
    ++r.m_arrived;
    r.m_changed.notify_all();
    if (r.m_gated) {
        ++r.m_waiting;
        r.m_changed.notify_all();
        // The wait ends when the gate is lifted or an allowance exists. On timeout the write fails
        // and its samples are not kept.
        bool passed
            = r.m_changed.wait_for(lock, std::chrono::duration<double>(r.maxWaitSeconds), [&] { return !r.m_gated || r.m_allowed > 0; });
        --r.m_waiting;
        if (!passed)
            return Error::withDescription("recording sink: write held at the gate too long");
        // An allowance is used up only while still gated; releaseAll() leaves m_allowed as it is.
        if (r.m_gated)
            --r.m_allowed;
    }
    // A write stores frames × channels samples, so 3 stereo frames add 6 samples. Before open()
    // the channel count is 0 and is taken as 1.
    r.m_samples.insert(r.m_samples.end(), samples, samples + frames * (r.m_channels ? r.m_channels : 1));
    ++r.m_writes;
    r.m_changed.notify_all();
    return {};
}

void RecordingSink::discard()
{
    std::lock_guard lock(m_record->m_mutex);
    ++m_record->m_discards;
}

void RecordingSink::close()
{
    std::lock_guard lock(m_record->m_mutex);
    m_record->m_open = false;
    m_record->m_closed = true;
    m_record->m_changed.notify_all();
}

std::uint32_t RecordingSink::Record::sampleRate() const
{
    std::lock_guard lock(m_mutex);
    return m_sampleRate;
}

std::uint32_t RecordingSink::Record::channels() const
{
    std::lock_guard lock(m_mutex);
    return m_channels;
}

std::vector<std::int16_t> RecordingSink::Record::samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

std::size_t RecordingSink::Record::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

bool RecordingSink::Record::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool RecordingSink::Record::wasClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::size_t RecordingSink::Record::discards() const
{
    std::lock_guard lock(m_mutex);
    return m_discards;
}

void RecordingSink::Record::holdWrites()
{
    std::lock_guard lock(m_mutex);
    // Zeroing the allowance stops an earlier allowWrites() from letting later writes through.
    m_gated = true;
    m_allowed = 0;
}

void RecordingSink::Record::allowWrites(std::size_t count)
{
    std::lock_guard lock(m_mutex);
    m_allowed += count;
    m_changed.notify_all();
}

void RecordingSink::Record::releaseAll()
{
    std::lock_guard lock(m_mutex);
    m_gated = false;
    m_changed.notify_all();
}

bool RecordingSink::Record::waitForWrites(std::size_t count, double maxWaitSeconds) const
{
    std::unique_lock lock(m_mutex);
    // Returns false if `count` writes have not arrived within the time limit.
    return m_changed.wait_for(lock, std::chrono::duration<double>(maxWaitSeconds), [&] { return m_arrived >= count; });
}

bool RecordingSink::Record::waitForHeldWrite(double maxWaitSeconds) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(maxWaitSeconds), [&] { return m_waiting > 0; });
}

}
