#pragma once

#include <memory>

#include "platform/net/task_result.h"
#include "platform/net/url.h"
#include "platform/net/url_request.h"

namespace net {

// One long-lived connection source for every request of the process. Tasks
// run on one background thread, where a completion is called once when its
// task ends; tasks still under way when the session itself ends get none.
//
// Reads (GET, HEAD) reuse idle connections and are sent once more, on a fresh
// connection, only when a reused one ends before any byte of the answer; they
// follow redirects within their own origin. Every other method is a command:
// a fresh connection of its own, closed after the answer, never sent twice
// and never redirected.
class URLSession {
public:
    static URLSession& shared();

    URLSession();
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // Starts the request, or queues it behind its lane's bound; never blocks
    // on the network. The request's time-out runs from this call, waiting
    // included: a request still queued when it passes ends unsent
    // (timedOut). Beyond what the lane may queue, the completion gets
    // tooManyTransfers.
    void resumeDataTask(URLRequest request, Completion completion);

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace net
