// The floor for a Qt tray: one tray icon with a nine-entry menu and nothing
// else. With --refill-every-3s it also refills that menu every 3 s, the floor
// for a tray that ticks, without any network; with --get-every-3s each such
// tick first GETs "/health" and "/tray/status" from 127.0.0.1:3036 on plain
// blocking sockets on the main thread, the connections kept, the floor for a
// tray's two requests a tick. With --get-handed-off-every-3s the same two
// GETs go to one other thread, as the tray's do: the floor for the tray's
// way of reading. The icon is the one floorIcon() of the program gives.

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "floor_icon.h"
#include "raw_status_get.h"

namespace {

constexpr std::array<const char*, 9> titles{
    "Pause Masking",
    "Settings\u2026",
    "Preview Mask (2s)\u2026",
    nullptr,
    "Set Up OBS Scenes\u2026",
    "Run OBS Credential Probe\u2026",
    "Request Screen Recording\u2026",
    nullptr,
    "Quit Maskwell",
};

void fill(QMenu& menu) {
    menu.clear();
    for (const char* title : titles) {
        if (title)
            menu.addAction(QString::fromUtf8(title));
        else
            menu.addSeparator();
    }
}

// The tray's way of reading, with nothing else: the probe is handed to one
// other thread without waiting, then the status read, whose caller waits
// until its body has been parsed there. Each batch's requests all go out
// before any answer is read, on plain blocking sockets, connections kept.
class HandedOffGets {
public:
    HandedOffGets() : toWorker_(::eventfd(0, EFD_CLOEXEC)), toCaller_(::eventfd(0, EFD_CLOEXEC)) {
        worker_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "get-worker");
            run();
        });
        worker_.detach();
    }
    HandedOffGets(const HandedOffGets&) = delete;
    HandedOffGets& operator=(const HandedOffGets&) = delete;

    void probe() { hand(Job{&health_, false}); }

    bool readStatus() {
        hand(Job{&status_, true});
        std::uint64_t count = 0;
        (void)!::read(toCaller_, &count, sizeof count);
        return statusIsObject_;
    }

private:
    struct Job {
        bench::RawStatusGet* get;
        bool waitedFor;
    };

    void hand(Job job) {
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            first = jobs_.empty();
            jobs_.push_back(job);
        }
        const std::uint64_t one = 1;
        if (first) (void)!::write(toWorker_, &one, sizeof one);
    }

    void run() {
        std::uint64_t count = 0;
        while (::read(toWorker_, &count, sizeof count) == sizeof count) {
            while (true) {
                std::vector<Job> batch;
                {
                    const std::lock_guard lock(mutex_);
                    batch.swap(jobs_);
                }
                if (batch.empty()) break;
                for (const Job& job : batch) job.get->send();
                for (const Job& job : batch) {
                    const bool answered = job.get->receive();
                    if (!job.waitedFor) continue;
                    statusIsObject_ = answered && nlohmann::json::parse(job.get->body(), nullptr, false).is_object();
                    const std::uint64_t one = 1;
                    (void)!::write(toCaller_, &one, sizeof one);
                }
            }
        }
    }

    // The query tells the service's log these from the tray's, which counts its ticks by its probes.
    bench::RawStatusGet health_{3036, "/health?floor"};
    bench::RawStatusGet status_{3036, "/tray/status?floor"};
    int toWorker_;
    int toCaller_;
    std::mutex mutex_;
    std::vector<Job> jobs_;
    std::atomic<bool> statusIsObject_ = false;
    // Detached: the program ends by exit, with the worker asleep on its counter.
    std::thread worker_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool gets = argc > 1 && std::strcmp(argv[1], "--get-every-3s") == 0;
    const bool handedOff = argc > 1 && std::strcmp(argv[1], "--get-handed-off-every-3s") == 0;
    const bool refills = gets || (argc > 1 && std::strcmp(argv[1], "--refill-every-3s") == 0);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    fill(menu);
    QSystemTrayIcon icon(floorIcon());
    icon.setContextMenu(&menu);
    icon.show();

    constexpr int servicePort = 3036;
    // The query tells the service's log these from the tray's, which counts its ticks by its probes.
    bench::RawStatusGet health(servicePort, "/health?floor");
    bench::RawStatusGet status(servicePort, "/tray/status?floor");
    QTimer tick;
    std::unique_ptr<HandedOffGets> handed;
    if (handedOff) {
        handed = std::make_unique<HandedOffGets>();
        // In the tray's order: the probe, then the menu emptied, the status read and the menu filled.
        QObject::connect(&tick, &QTimer::timeout, &menu, [&menu, &handed] {
            handed->probe();
            menu.clear();
            (void)handed->readStatus();
            fill(menu);
        });
        tick.start(3000);
    } else if (refills) {
        QObject::connect(&tick, &QTimer::timeout, &menu, [&menu, &health, &status, gets] {
            if (gets) {
                health.perform();
                status.perform();
            }
            fill(menu);
        });
        tick.start(3000);
    }
    return QApplication::exec();
}
