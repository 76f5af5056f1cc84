#pragma once

namespace support {

// Under a sanitizer time and memory are not the tray's own (shadow memory,
// quarantine, instrumented code): bounds on them say nothing there, while
// outcomes still must hold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

}  // namespace support
