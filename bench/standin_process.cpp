/*
 * Starts a service process on a free loopback port and hands it over once a TCP connect to that
 * port succeeds. start() picks a port, spawns the program with it, then alternates between trying
 * to connect and checking for an early exit. The object owns the process right after the spawn, so
 * giving up on an attempt ends and reaps the child through the destructor. A pid_ of 0 marks a
 * child already reaped.
 */
#include "standin_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <thread>

extern char** environ;

namespace bench {

namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The kernel's pick of a free port; the service takes it a moment later.
std::optional<int> freeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return std::nullopt;
    // Port 0 asks the kernel to choose; getsockname then tells which port it bound.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    std::optional<int> port;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

bool accepts(int port) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0) return false;
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

bool exited(pid_t pid) {
    int status = 0;
    // WNOHANG returns 0 while the child runs. A match also reaps it, so the pid must not be
    // signalled or waited for afterwards.
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

std::optional<pid_t> spawn(const std::string& program, std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its one line per request would only cost the benchmark time.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers refer to the caller's program and to this function's own copy of the arguments,
    // both alive until posix_spawn returns. The list must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than -1, and takes the program as a path without
    // searching PATH.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return std::nullopt;
    return pid;
}

}  // namespace

std::unique_ptr<StandinProcess> StandinProcess::start(const std::string& program,
                                                      const std::vector<std::string>& options) {
    // Another program may take the free port first; then the service exits and the next port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto port = freeLoopbackPort();
        if (!port) return nullptr;
        std::vector<std::string> arguments{"--port", std::to_string(*port)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto pid = spawn(program, arguments);
        if (!pid) return nullptr;
        std::unique_ptr<StandinProcess> service(new StandinProcess(*pid, *port));
        // Up to 500 waits of 10 ms, about 5 s for each attempt. When they run out, the service is
        // destroyed at the end of the loop body and another port is tried.
        for (auto waited = 0ms; waited < 5s; waited += 10ms) {
            if (accepts(*port)) return service;
            if (exited(*pid)) {
                // Keeps the destructor from signalling a pid that the system may have given to
                // another process.
                service->pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    return nullptr;
}

StandinProcess::~StandinProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Blocks until the child has ended, so that no zombie stays behind.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string StandinProcess::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace bench
