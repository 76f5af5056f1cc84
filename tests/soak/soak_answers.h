#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "support/scripted_service.h"

namespace soak {

// One way a service answers every request it gets, and what the tray makes of it.
struct AnswerKind {
    std::string_view name;
    bool givesStatus;       // a status read yields the service's snapshot
    bool keepsTrayRunning;  // the health probe passes
};

inline constexpr std::string_view healthyStatusBody = R"({"masking":false,"credential_probe_active":true})";

// Only quick faults: a soak of time-outs would take hours and prove nothing more.
inline constexpr std::array answerKinds{
    AnswerKind{"healthy", true, true},     AnswerKind{"close", false, false},   AnswerKind{"reset", false, false},
    AnswerKind{"not-found", false, false}, AnswerKind{"bad-body", false, true}, AnswerKind{"refused", false, false},
};

// Absent for "refused", where nothing listens, and for unknown names.
std::optional<support::Reply> replyFor(std::string_view kind);

}  // namespace soak
