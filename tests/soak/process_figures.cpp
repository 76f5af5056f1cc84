/*
 * Reads the process's own descriptor count, thread count and resident memory from /proc/self, and
 * gives figures only when all three could be read.
 */
#include "process_figures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace soak {

namespace {

std::optional<std::size_t> entriesIn(const char* directory) {
    std::error_code error;
    std::size_t count = 0;
    std::filesystem::directory_iterator entry(directory, error);
    // A failed step is reported in error instead of thrown, and it voids the whole count.
    for (const std::filesystem::directory_iterator end; !error && entry != end; entry.increment(error)) ++count;
    if (error) return std::nullopt;
    return count;
}

std::optional<std::size_t> residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // strtoul skips the blanks after the six-character label and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcessFigures> currentFigures() {
    // Counted while the listing itself holds one more descriptor; the same every time.
    const auto openFiles = entriesIn("/proc/self/fd");
    const auto threads = entriesIn("/proc/self/task");
    const auto resident = residentKiB();
    if (!openFiles || !threads || !resident) return std::nullopt;
    return ProcessFigures{*openFiles, *threads, *resident};
}

}  // namespace soak
