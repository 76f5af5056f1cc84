/*
 * Forwards blocks under the same mutex that close takes, so close waits out a post.
 */
#include "platform/run_loop.h"

namespace platform {

void MainQueue::async(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    if (runLoop_) runLoop_->async(std::move(block));
}

void MainQueue::close() {
    std::lock_guard lock(mutex_);
    runLoop_ = nullptr;
}

}  // namespace platform
