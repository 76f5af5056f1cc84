#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

namespace net {

using Deadline = std::chrono::steady_clock::time_point;

// A time-out of nothing, or of nonsense, still gets a moment; one beyond any
// use is cut to what the clock can hold.
inline std::chrono::steady_clock::duration timeoutDuration(double seconds) {
    if (std::isnan(seconds) || seconds <= 0.0) return std::chrono::milliseconds(1);
    constexpr double longest = 1e7;
    const std::chrono::duration<double> bounded(std::min(seconds, longest));
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(bounded);
}

}  // namespace net
