#pragma once

#include <optional>
#include <string>

#include "platform/net/url_request.h"

namespace net {

// The bytes of the request for url: its method and target, Host, Accept, the
// request's own fields, and the body with its length. Absent when the method
// or a field would not stay within its place in the message.
std::optional<std::string> requestMessage(const URLRequest& request, const URL& url);

}  // namespace net
