#include "platform/net/url_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/net/connection_pool.h"
#include "platform/net/task_inbox.h"
#include "platform/net/transfer.h"
#include "platform/net/transfer_lanes.h"

namespace net {

namespace {

// Enough for a status read and a probe at once, with room to spare.
constexpr std::size_t keptConnections = 4;

struct PendingTask {
    URLRequest request;
    Completion completion;
};

}  // namespace

struct URLSession::Loop {
    Loop()
        : work(boost::asio::make_work_guard(context)),
          lanes{TransferLane<PendingTask>(boundOf(LaneKind::read)),
                TransferLane<PendingTask>(boundOf(LaneKind::command)),
                TransferLane<PendingTask>(boundOf(LaneKind::probe))} {}

    ~Loop() {
        for (auto& lane : lanes) lane.clear();
        pool.clear();
    }

    void submit(PendingTask task) { inbox.put(std::move(task)); }

    void admit(PendingTask task) {
        const LaneKind kind = laneOf(task.request);
        switch (lane(kind).admit(task)) {
        case TransferLane<PendingTask>::Admission::start: start(kind, std::move(task)); return;
        case TransferLane<PendingTask>::Admission::wait: return;
        case TransferLane<PendingTask>::Admission::refuse:
            task.completion(TaskResult{std::nullopt, std::nullopt,
                                       URLError{URLErrorCode::tooManyTransfers, "too many transfers in flight"}});
            return;
        }
    }

    void start(LaneKind kind, PendingTask task) {
        auto released = [this, kind] {
            // Started from the queue, not from inside the transfer that ended.
            boost::asio::post(context, [this, kind] {
                if (auto next = lane(kind).ended()) {
                    start(kind, std::move(*next));
                    return;
                }
                if (idle()) settle();
            });
        };
        std::make_shared<Transfer>(context, pool, std::move(task.request), std::move(task.completion),
                                   std::move(released))
            ->start();
    }

    TransferLane<PendingTask>& lane(LaneKind kind) { return lanes[static_cast<std::size_t>(kind)]; }

    bool idle() const {
        return std::all_of(lanes.begin(), lanes.end(), [](const auto& each) { return each.idle(); });
    }

    // A cancelled deadline stays set in the loop's timer and would wake the
    // thread for nothing once per tick; a far-off wait puts it back.
    void settle() {
        quiet.expires_after(std::chrono::hours(1));
        quiet.async_wait([](const boost::system::error_code&) {});
    }

    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    ConnectionPool pool{keptConnections};
    std::array<TransferLane<PendingTask>, 3> lanes;
    boost::asio::steady_timer quiet{context};
    TaskInbox<PendingTask> inbox{context, [this](PendingTask task) { admit(std::move(task)); }};
    std::thread thread;
};

URLSession& URLSession::shared() {
    static URLSession session;
    return session;
}

URLSession::URLSession() : loop_(std::make_unique<Loop>()) {
    // Idle, the thread sleeps until a task is submitted.
    loop_->thread = std::thread([loop = loop_.get()] { loop->context.run(); });
}

URLSession::~URLSession() {
    loop_->context.stop();
    if (loop_->thread.get_id() == std::this_thread::get_id()) {
        // Ended from one of its own completions: the thread still runs on the loop.
        loop_->thread.detach();
        (void)loop_.release();
        return;
    }
    loop_->thread.join();
}

void URLSession::resumeDataTask(URLRequest request, Completion completion) {
    loop_->submit(PendingTask{std::move(request), std::move(completion)});
}

}  // namespace net
