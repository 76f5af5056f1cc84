#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace service {

// One thread of its own that runs what it is given, in order. Status bodies
// are parsed there: a body slow to parse (megabytes, nested a million deep)
// then costs neither the waiting caller its bound nor the URL session's
// thread the commands and probes behind it.
class ParseQueue {
public:
    // Lives as long as the process: a parse under way at exit is not waited for.
    static ParseQueue& shared();

    void post(std::function<void()> job);

private:
    ParseQueue();
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
};

}  // namespace service
