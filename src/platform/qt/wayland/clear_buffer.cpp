/*
 * Backs one wl_buffer with an anonymous memory file; a null shm, an empty size or a file that
 * cannot be made or grown leaves both pointers null.
 */
#include "platform/qt/wayland/clear_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>

namespace platform::qt {

ClearBuffer::ClearBuffer(wl_shm* shm, QSize size) {
    if (!shm || size.isEmpty()) return;
    const int stride = size.width() * 4;
    const off_t bytes = off_t(stride) * size.height();
    const int fd = memfd_create("maskwell-clear", MFD_CLOEXEC);
    if (fd < 0) return;
    // New pages read as zeros: every pixel transparent.
    if (ftruncate(fd, bytes) == 0) {
        pool_ = wl_shm_create_pool(shm, fd, int32_t(bytes));
        buffer_ = wl_shm_pool_create_buffer(pool_, 0, size.width(), size.height(), stride, WL_SHM_FORMAT_ARGB8888);
    }
    // The pool request carries its own duplicate of the descriptor, so closing this one takes
    // nothing from the compositor.
    close(fd);
}

ClearBuffer::~ClearBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (pool_) wl_shm_pool_destroy(pool_);
}

}  // namespace platform::qt
