#pragma once

#include <cstddef>
#include <optional>

namespace soak {

// What a leak would make grow, read from /proc/self.
struct ProcessFigures {
    std::size_t openFiles = 0;
    std::size_t threads = 0;
    std::size_t residentKiB = 0;
};

// Absent when /proc cannot be read, as when the process has run out of descriptors.
std::optional<ProcessFigures> currentFigures();

}  // namespace soak
