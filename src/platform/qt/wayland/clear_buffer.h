#pragma once

#include <QSize>
#include <cstddef>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace platform::qt {

// A transparent wl_buffer of a given size in shared memory, for a surface of
// the tray's that must be on screen before Qt draws into it (or never is).
class ClearBuffer final {
public:
    ClearBuffer(wl_shm* shm, QSize size);
    ~ClearBuffer();
    ClearBuffer(const ClearBuffer&) = delete;
    ClearBuffer& operator=(const ClearBuffer&) = delete;

    // Null when the memory could not be had.
    wl_buffer* buffer() const { return buffer_; }

private:
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
};

}  // namespace platform::qt
