/*
 * Supplies random numbers from two places: secure bytes read straight from the kernel, and
 * ordinary numbers from one process-wide replaceable source. A single mutex guards that source,
 * and random32 creates the default Mersenne Twister on first use or after it is reset to null.
 * randomBelow draws from random32 with rejection sampling.
 */
#include "platform/foundation/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <random>

namespace platform {

Result<Data> secureRandomBytes(std::size_t count)
{
    Data bytes(count);
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop carries on from `filled`; EINTR is
    // retried and any other error is returned.
    while (filled < count) {
        ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("getrandom", errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::uint32_t FixedRandomSource::next()
{
    if (m_values.empty())
        return 0;
    std::uint32_t value = m_values[m_next];
    // The index wraps, so values {5, 7} yield 5, 7, 5, 7 and so on.
    m_next = (m_next + 1) % m_values.size();
    return value;
}

namespace {

// The default source: a Mersenne Twister seeded from the kernel.
class DefaultRandomSource final : public RandomSource {
public:
    DefaultRandomSource()
    {
        std::random_device device;
        std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
        m_engine.seed(seed);
    }
    std::uint32_t next() override { return static_cast<std::uint32_t>(m_engine()); }

private:
    std::mt19937 m_engine;
};

std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<RandomSource>& installedSource()
{
    static std::shared_ptr<RandomSource> source;
    return source;
}

}

std::uint32_t random32()
{
    std::lock_guard guard(sourceLock());
    auto& source = installedSource();
    if (!source)
        source = std::make_shared<DefaultRandomSource>();
    return source->next();
}

std::uint32_t randomBelow(std::uint32_t upperBound)
{
    // Bounds 0 and 1 both return 0 without drawing a number.
    if (upperBound < 2)
        return 0;
    // Reject the values below 2^32 mod upperBound, so every remainder is equally likely.
    std::uint32_t threshold = static_cast<std::uint32_t>(-upperBound) % upperBound;
    // For upperBound 3, the threshold is 2^32 mod 3 = 1, so only a draw of 0 is rejected.
    while (true) {
        std::uint32_t value = random32();
        if (value >= threshold)
            return value % upperBound;
    }
}

void installRandomSource(std::shared_ptr<RandomSource> source)
{
    std::lock_guard guard(sourceLock());
    installedSource() = std::move(source);
}

}
