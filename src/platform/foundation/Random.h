#pragma once

// Random numbers. Secure bytes come from the kernel and are for keys, nonces and salts.
// random32() is the process-wide source of ordinary random numbers (expressions,
// jitter); tests replace it with a fixed sequence.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

Result<Data> secureRandomBytes(std::size_t count);

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint32_t next() = 0;
};

// Repeats the given numbers in order, forever (0 when the list is empty).
class FixedRandomSource final : public RandomSource {
public:
    explicit FixedRandomSource(std::vector<std::uint32_t> values) : m_values(std::move(values)) { }
    std::uint32_t next() override;

private:
    std::vector<std::uint32_t> m_values;
    std::size_t m_next { 0 };
};

// A fresh 32-bit random number from the installed source; safe from any thread.
std::uint32_t random32();
// A number below `upperBound` without modulo bias (0 for a bound of 0).
std::uint32_t randomBelow(std::uint32_t upperBound);
// Installs a source for the whole process; nullptr restores the default generator.
void installRandomSource(std::shared_ptr<RandomSource> source);

}
