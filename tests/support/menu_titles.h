#pragma once

#include <string>
#include <vector>

// The tray menu's titles as the tests expect them, spelled here once and
// apart from the code, so a changed title in the code fails a test.
namespace support::titles {

inline constexpr const char* pauseMasking = "Pause Masking";
inline constexpr const char* resumeMasking = "Resume Masking";
inline constexpr const char* settings = "Settings\u2026";
inline constexpr const char* previewMask = "Preview Mask (2s)\u2026";
inline constexpr const char* obsSetup = "Set Up OBS Scenes\u2026";
inline constexpr const char* startProbe = "Run OBS Credential Probe\u2026";
inline constexpr const char* stopProbe = "Stop Credential Probe";
inline constexpr const char* requestRecording = "Request Screen Recording\u2026";
inline constexpr const char* quit = "Quit Maskwell";

// The nine rows, the two that change given; a separator as `separator`.
inline std::vector<std::string> nine(const std::string& masking, const std::string& probe,
                                     const std::string& separator = "-") {
    return {masking, settings, previewMask, separator, obsSetup, probe, requestRecording, separator, quit};
}

}  // namespace support::titles
