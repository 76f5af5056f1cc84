#include "platform/net/curl_global.h"

#include <curl/curl.h>

namespace net {

void ensureCurlInitialised() {
    // Never cleaned up: the session thread may still use it while statics are destroyed.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

}  // namespace net
