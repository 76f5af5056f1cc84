#include "platform/net/url_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <array>
#include <thread>

#include "platform/net/connection_pool.h"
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

    void submit(PendingTask task) {
        boost::asio::post(context, [this, task = std::move(task)]() mutable { admit(std::move(task)); });
    }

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
                if (auto next = lane(kind).ended()) start(kind, std::move(*next));
            });
        };
        std::make_shared<Transfer>(context, pool, std::move(task.request), std::move(task.completion),
                                   std::move(released))
            ->start();
    }

    TransferLane<PendingTask>& lane(LaneKind kind) { return lanes[static_cast<std::size_t>(kind)]; }

    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    ConnectionPool pool{keptConnections};
    std::array<TransferLane<PendingTask>, 3> lanes;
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
