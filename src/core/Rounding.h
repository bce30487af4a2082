#pragma once

#include <cmath>

namespace tarnwick {

// Whole numbers from real numbers: to the nearest, halves to the even neighbour.
inline int roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return int(floor) + 1;
    if (diff < 0.5)
        return int(floor);
    return std::fmod(floor, 2.0) == 0.0 ? int(floor) : int(floor) + 1;
}

} // namespace tarnwick
