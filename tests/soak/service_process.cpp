/*
 * Runs a program with pipes on its standard input and output and reads its ports from the first
 * line it prints. The constructor blocks until that line or end of file arrives. The destructor
 * closes the child's input first and then waits for its exit; the other order would wait forever.
 */
#include "service_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace soak {

namespace {

std::string readLine(int descriptor) {
    std::string line;
    char byte = 0;
    while (::read(descriptor, &byte, 1) == 1 && byte != '\n') line += byte;
    return line;
}

}  // namespace

ServiceProcess::ServiceProcess(const std::string& program, const std::vector<std::string>& kinds) {
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    // The dup2 copies lose the close-on-exec flag while the originals keep it, so the child does
    // not inherit the write end of its own input, which would hide the end of file from it.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), kinds.begin(), kinds.end());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const bool spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    if (spawned) {
        // The parent's write end is closed by now, so a child that dies silently gives end of file
        // here.
        std::istringstream line(readLine(fromChild[0]));
        for (unsigned port = 0; line >> port;) ports_.push_back(static_cast<std::uint16_t>(port));
    } else {
        pid_ = 0;
    }
    ::close(fromChild[0]);
    if (ports_.size() != kinds.size()) ports_.clear();
}

ServiceProcess::~ServiceProcess() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

}  // namespace soak
