#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

// The stand-in service as a child process on a free loopback port, so that
// the benchmark measures the tray's side only.
class StandinProcess {
public:
    // Absent when the service did not come up.
    static std::unique_ptr<StandinProcess> start(const std::string& program, const std::vector<std::string>& options);
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    std::string base() const;
    int port() const { return port_; }

private:
    StandinProcess(pid_t pid, int port) : pid_(pid), port_(port) {}

    pid_t pid_;
    int port_;
};

}  // namespace bench
