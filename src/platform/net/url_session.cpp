#include "platform/net/url_session.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/connection_pool.h"
#include "platform/net/deadline_watch.h"
#include "platform/net/poller.h"
#include "platform/net/task_inbox.h"
#include "platform/net/transfer.h"
#include "platform/net/transfer_lanes.h"

namespace net {

namespace {

// The request and its completion stay where they were made until a transfer
// takes them: a task passes through the inbox and its lane by pointer.
struct PendingTask {
    struct Parts {
        URLRequest request;
        Completion completion;
    };
    std::unique_ptr<Parts> parts;
    Deadline deadline;
};

void finishUnsent(PendingTask& task, URLErrorCode code, std::string description) {
    task.parts->completion(TaskResult{std::nullopt, std::nullopt, URLError{code, std::move(description)}});
}

}  // namespace

struct URLSession::Loop {
    Loop()
        : lanes{TransferLane<PendingTask>(boundOf(Lane::read)), TransferLane<PendingTask>(boundOf(Lane::command)),
                TransferLane<PendingTask>(boundOf(Lane::probe))} {}

    ~Loop() {
        for (auto& lane : lanes) lane.clear();
        transfers.clear();
        pool.clear();
    }

    bool valid() const { return poller.valid() && inbox.valid(); }

    void submit(PendingTask task) {
        if (!valid()) {
            // Out of descriptors at start: nothing could ever carry the task.
            finishUnsent(task, URLErrorCode::cannotConnect, "the session could not start");
            return;
        }
        inbox.hand(std::move(task));
    }

    void stop() {
        stopping.store(true);
        if (valid()) inbox.ring();
    }

    void admit(PendingTask task) {
        const Lane kind = task.parts->request.effectiveLane();
        auto [admission, admitted] = lane(kind).admit(std::move(task));
        switch (admission) {
        case TransferLane<PendingTask>::Admission::start: start(kind, std::move(*admitted)); return;
        case TransferLane<PendingTask>::Admission::wait: watchWaiting(); return;
        case TransferLane<PendingTask>::Admission::refuse:
            finishUnsent(*admitted, URLErrorCode::tooManyTransfers, "too many transfers in flight");
            return;
        }
    }

    // A task that waited past its deadline ends unsent, and the next one
    // takes its place; one that starts has what is left of its time.
    void start(Lane kind, PendingTask task) {
        std::optional<PendingTask> next(std::move(task));
        while (next && next->deadline <= std::chrono::steady_clock::now()) {
            finishUnsent(*next, URLErrorCode::timedOut, "the request timed out before it could be sent");
            next = lane(kind).ended();
        }
        if (!next) return;
        transfers.emplace_back();
        const auto at = std::prev(transfers.end());
        // Settled once the round of readiness is over, not from inside the transfer that ended.
        *at = std::make_unique<Transfer>(surroundings, std::move(next->parts->request), next->deadline,
                                         std::move(next->parts->completion),
                                         [this, kind, at] { ended.emplace_back(kind, at); });
        (*at)->start();
    }

    // Ended transfers go, and their lanes' next tasks start.
    void settle() {
        while (!ended.empty()) {
            const auto [kind, at] = ended.front();
            ended.erase(ended.begin());
            transfers.erase(at);
            if (auto following = lane(kind).ended()) start(kind, std::move(*following));
        }
    }

    // Wakes at the earliest deadline of a waiting task, so that a task whose
    // lane stays full ends when its time is up, not when a place frees.
    void watchWaiting() {
        std::optional<Deadline> earliest;
        for (const auto& each : lanes) {
            const auto expiry = each.nextExpiry();
            if (expiry && (!earliest || *expiry < *earliest)) earliest = expiry;
        }
        if (!earliest || (watchedExpiry && *watchedExpiry == *earliest)) return;
        watchedExpiry = earliest;
        waitingExpiry = deadlines.watch(*earliest, [this] {
            watchedExpiry.reset();
            const auto now = std::chrono::steady_clock::now();
            for (auto& each : lanes) {
                for (auto& expired : each.takeExpired(now))
                    finishUnsent(expired, URLErrorCode::timedOut, "the request timed out before it could be sent");
            }
            watchWaiting();
        });
    }

    // Sleeps until there is work or the earliest deadline passes, never
    // longer: a deadline whose request has ended is gone, so it wakes nobody.
    void run() {
        if (!valid()) return;
        while (!stopping.load()) {
            poller.wait(deadlines.earliest());
            deadlines.expire(std::chrono::steady_clock::now());
            settle();
            // After the round: a kept connection it found closed, or spoken
            // on, is gone before a task could take it, and the places that
            // ended transfers held are free.
            inbox.takeRung();
            settle();
        }
    }

    TransferLane<PendingTask>& lane(Lane kind) { return lanes[static_cast<std::size_t>(kind)]; }

    // First, so they outlast everything registered with them.
    DeadlineWatch deadlines;
    Poller poller;
    ConnectionPool pool{keptConnections};
    std::array<TransferLane<PendingTask>, 3> lanes;
    std::array<char, 16 * 1024> receiveBuffer{};
    const TransferSurroundings surroundings{poller, pool, deadlines, receiveBuffer};
    TaskInbox<PendingTask> inbox{poller, [this](PendingTask task) { admit(std::move(task)); }};
    std::list<std::unique_ptr<Transfer>> transfers;
    std::vector<std::pair<Lane, std::list<std::unique_ptr<Transfer>>::iterator>> ended;
    std::atomic<bool> stopping{false};
    DeadlineWatch::Entry waitingExpiry;
    std::optional<Deadline> watchedExpiry;
    std::thread thread;
};

URLSession& URLSession::shared() {
    static URLSession session;
    return session;
}

URLSession::URLSession() : loop_(std::make_unique<Loop>()) {
    // Idle, the thread sleeps until a task is submitted.
    loop_->thread = std::thread([loop = loop_.get()] {
        // Named, so that a look at the process's threads tells it from the main one.
        pthread_setname_np(pthread_self(), "url-session");
        loop->run();
    });
}

URLSession::~URLSession() {
    loop_->stop();
    if (loop_->thread.get_id() == std::this_thread::get_id()) {
        // Ended from one of its own completions: the thread still runs on the loop.
        loop_->thread.detach();
        (void)loop_.release();
        return;
    }
    loop_->thread.join();
}

void URLSession::resumeDataTask(URLRequest request, Completion completion) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeoutDuration(request.timeoutInterval);
    loop_->submit(
        PendingTask{std::make_unique<PendingTask::Parts>(PendingTask::Parts{std::move(request), std::move(completion)}),
                    deadline});
}

}  // namespace net
