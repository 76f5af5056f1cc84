#pragma once

#include <array>
#include <string_view>

#include "app/app_delegate.h"

namespace menu {

// A command entry as the menu shows it, the selector it sends when chosen and
// the command that selector runs, kept together so none of them drifts.
struct Entry {
    std::string_view title;
    std::string_view selector;
    void (AppDelegate::*command)();
};

inline constexpr Entry pauseMasking{"Pause Masking", "toggleMasking", &AppDelegate::toggleMasking};
inline constexpr Entry resumeMasking{"Resume Masking", "toggleMasking", &AppDelegate::toggleMasking};
inline constexpr Entry settings{"Settings\u2026", "showSettings", &AppDelegate::showSettings};
inline constexpr Entry previewMask{"Preview Mask (2s)\u2026", "revealMask", &AppDelegate::revealMask};
inline constexpr Entry obsSetup{"Set Up OBS Scenes\u2026", "obsSetup", &AppDelegate::obsSetup};
inline constexpr Entry startProbe{"Run OBS Credential Probe\u2026", "startProbe", &AppDelegate::startProbe};
inline constexpr Entry stopProbe{"Stop Credential Probe", "stopProbe", &AppDelegate::stopProbe};
inline constexpr Entry requestRecording{"Request Screen Recording\u2026", "requestRecording",
                                        &AppDelegate::requestRecording};
inline constexpr Entry quit{"Quit Maskwell", "quitAll", &AppDelegate::quitAll};

inline constexpr std::array entries{
    pauseMasking, resumeMasking, settings, previewMask, obsSetup, startProbe, stopProbe, requestRecording, quit,
};

}  // namespace menu
