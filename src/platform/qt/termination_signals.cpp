#include "platform/qt/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace platform::qt {
namespace {

constexpr std::array endingSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe lives as long as the process: a handler may write to it at any moment.
std::array<int, 2> wakeUp{-1, -1};
volatile std::sig_atomic_t received = 0;

void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onEndingSignal(int signal) {
    if (received != 0) {
        endBySignal(signal);
        return;
    }
    received = signal;
    const int saved = errno;
    const char byte = 1;
    (void)!write(wakeUp[1], &byte, 1);
    errno = saved;
}

// Registered after the toolkit's own exit handlers, so it runs before them: they
// would only tear down what the process's end takes with it anyway.
void endByTheSignalReceived() {
    if (received != 0) endBySignal(received);
}

bool install() {
    if (pipe2(wakeUp.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
    for (const int signal : endingSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
    std::atexit(endByTheSignalReceived);
    return true;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> end) : end_(std::move(end)) {
    static const bool installed = install();
    if (!installed) return;
    notifier_ = std::make_unique<QSocketNotifier>(wakeUp[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { signalled(); });
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::signalled() {
    std::array<char, 16> bytes{};
    while (read(wakeUp[0], bytes.data(), bytes.size()) > 0) {
    }
    if (end_) end_();
}

}  // namespace platform::qt
