#include "soak_answers.h"

#include <string>

namespace soak {

std::optional<support::Reply> replyFor(std::string_view kind) {
    using support::Reply;
    if (kind == "healthy") return Reply::json(std::string(healthyStatusBody));
    if (kind == "close") return Reply::close();
    if (kind == "reset") return Reply::reset();
    if (kind == "not-found") return Reply::answer(404, "Not Found");
    // Status 200, so the health probe passes, with a body that is no status object.
    if (kind == "bad-body") return Reply::answer(200, R"(["masking",false])");
    return std::nullopt;
}

}  // namespace soak
