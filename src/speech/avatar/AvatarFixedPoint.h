#pragma once

// The avatar's fixed-point arithmetic. Learn values carry 10 fractional bits (1024 is 1.0)
// and grid displacements 20. The model file feeds these products, so they are computed
// in 64 bits and saturated to the 32-bit range instead of wrapping.

#include <cstdint>
#include <limits>

namespace avatar {

inline constexpr int kLearnOne = 1024;
inline constexpr int kDisplacementShift = 20;

inline std::int32_t saturate32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The learn value of `steps` ramp steps of acceleration `acceleration`: steps x a / 20.
inline std::int32_t rampLearn(std::int64_t steps, std::int64_t acceleration)
{
    return saturate32(steps * acceleration * kLearnOne / 20);
}

inline std::int32_t add32(std::int64_t a, std::int64_t b)
{
    return saturate32(a + b);
}
inline std::int32_t mul32(std::int64_t a, std::int64_t b)
{
    return saturate32(a * b);
}

}
