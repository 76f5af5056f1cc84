#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace platform::qt {

// SIGTERM, SIGINT and SIGHUP, with which a session's end, systemd, the product
// and a person's Ctrl-C end a program, end the tray as its quit does: the
// handler only writes the signal into a pipe, and the event loop, reading it,
// calls `end`. When the process then exits, after the tray's teardown (its
// icon folder goes with it), it ends by that same signal, so that whoever sent
// it sees the program ended by it. A second signal while the tray ends ends it
// at once. A signal ignored from the start (nohup) stays ignored.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> end);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void signalled();

    std::function<void()> end_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform::qt
