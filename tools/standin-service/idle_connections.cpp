/*
 * Finds the accepted connections by walking the process's open descriptors, and shuts the reading
 * side of those whose peer port is not marked busy. The begin and end calls maintain the busy
 * ports under the same mutex that stopReading holds for its whole walk, so the set cannot change
 * midway.
 */
#include "idle_connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace {

// The whole name must be a number: "12" gives 12, while the directory's "." and ".." entries give
// nothing.
std::optional<int> descriptorNamed(std::string_view name) {
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    return fd;
}

// The peer's port of a connection accepted on that local port.
std::optional<int> peerPortOn(int fd, int port) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Ports arrive in network byte order, so ntohs comes before the comparison. Sockets bound to
    // another local port are passed over here.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
        return std::nullopt;
    sockaddr_in peer{};
    length = sizeof peer;
    // The listening socket has no peer.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return std::nullopt;
    return ntohs(peer.sin_port);
}

}  // namespace

void IdleConnections::requestBegan(int peerPort) {
    std::lock_guard lock(mutex_);
    busyPeers_.insert(peerPort);
}

void IdleConnections::requestEnded(int peerPort) {
    std::lock_guard lock(mutex_);
    busyPeers_.erase(peerPort);
}

void IdleConnections::stopReading() {
    std::lock_guard lock(mutex_);
    // The library keeps no list of its connections; the process's descriptors are that list.
    DIR* descriptors = opendir("/proc/self/fd");
    if (!descriptors) return;
    // The walk's own directory descriptor appears in the listing too.
    const int own = dirfd(descriptors);
    while (const dirent* entry = readdir(descriptors)) {
        const auto fd = descriptorNamed(entry->d_name);
        if (!fd || *fd == own) continue;
        // shutdown leaves the descriptor open, so closing it remains the library's job.
        if (const auto peer = peerPortOn(*fd, port_); peer && !busyPeers_.contains(*peer)) shutdown(*fd, SHUT_RD);
    }
    closedir(descriptors);
}
