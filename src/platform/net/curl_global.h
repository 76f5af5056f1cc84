#pragma once

namespace net {

// libcurl's process-wide set-up, done once whichever thread asks first.
void ensureCurlInitialised();

}  // namespace net
