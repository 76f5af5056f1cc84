#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

// maskwell-soak-services as a child process: one service per kind of answer.
class ServiceProcess {
public:
    ServiceProcess(const std::string& program, const std::vector<std::string>& kinds);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // One port per kind, in order; empty when the services did not start.
    const std::vector<std::uint16_t>& ports() const { return ports_; }

private:
    pid_t pid_ = 0;
    int input_ = -1;  // closing it ends the services
    std::vector<std::uint16_t> ports_;
};

}  // namespace soak
