#pragma once

#include <string>
#include <string_view>

namespace service {

// The main application's local service: plain HTTP on IPv4 loopback.
inline constexpr std::string_view baseAddress = "http://127.0.0.1:3036";

// Text beginning with "/", appended to the base address as it is.
using ServicePath = std::string_view;

inline constexpr ServicePath statusPath = "/tray/status";
inline constexpr ServicePath healthPath = "/health";

// The commands, POSTed with a JSON body.
inline constexpr ServicePath pausePath = "/tray/pause";
inline constexpr ServicePath resumePath = "/tray/resume";
inline constexpr ServicePath settingsPath = "/tray/settings";
inline constexpr ServicePath revealMaskPath = "/tray/reveal-mask";
inline constexpr ServicePath obsSetupPath = "/tray/obs-setup";
inline constexpr ServicePath credentialProbePath = "/tray/credential-probe";
inline constexpr ServicePath credentialProbeStopPath = "/tray/credential-probe/stop";
inline constexpr ServicePath requestRecordingPath = "/tray/request-recording";
inline constexpr ServicePath quitPath = "/tray/quit";

inline std::string requestURLText(std::string_view base, ServicePath path) {
    std::string text(base);
    text += path;
    return text;
}

}  // namespace service
