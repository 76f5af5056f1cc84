#pragma once

#include "service/service_address.h"

namespace menu {

inline constexpr service::ServicePath pausePath = "/tray/pause";
inline constexpr service::ServicePath resumePath = "/tray/resume";
inline constexpr service::ServicePath settingsPath = "/tray/settings";
inline constexpr service::ServicePath revealMaskPath = "/tray/reveal-mask";
inline constexpr service::ServicePath obsSetupPath = "/tray/obs-setup";
inline constexpr service::ServicePath credentialProbePath = "/tray/credential-probe";
inline constexpr service::ServicePath credentialProbeStopPath = "/tray/credential-probe/stop";
inline constexpr service::ServicePath requestRecordingPath = "/tray/request-recording";
inline constexpr service::ServicePath quitPath = "/tray/quit";

// Time the quit command leaves the POST to go out before the tray ends.
inline constexpr double quitDelay = 0.3;

}  // namespace menu
