/*
 * Runs posted jobs one at a time on a single thread, which sleeps on the condition variable while
 * the queue is empty.
 */
#include "service/parse_queue.h"

#include <pthread.h>

namespace service {

ParseQueue& ParseQueue::shared() {
    // Never destroyed, so its thread never meets a queue that is gone.
    static ParseQueue* const queue = new ParseQueue;
    return *queue;
}

// The thread starts here and uses the other members at once, so thread_ must stay declared last.
ParseQueue::ParseQueue()
    : thread_([this] {
          pthread_setname_np(pthread_self(), "status-parse");
          run();
      }) {}

void ParseQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ParseQueue::run() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a slow job does not block post.
        job();
    }
}

}  // namespace service
