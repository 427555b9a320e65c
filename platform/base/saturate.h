// Floating-point to integer conversion that is defined for every input: a
// value the integer type cannot hold (a custom paper size of 1e30 points,
// infinity) is cut to the type's range, and NaN becomes 0. A plain cast of
// such a value is undefined behaviour.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace vx {

template <class Int, class Float> Int SaturatingCast(Float v)
{
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (std::isnan(v))
        return 0;
    // The limits as Float: max rounds up to a power of two (which Int cannot
    // hold), min is a power of two (which it can).
    if (v >= static_cast<Float>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (v <= static_cast<Float>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(v);
}

} // namespace vx
