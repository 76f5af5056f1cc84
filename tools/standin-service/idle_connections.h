#pragma once

#include <mutex>
#include <set>

// The connections the service accepted on one loopback port, told apart by
// their peer's port: busy while a request on them is being answered, idle
// while they wait for the next one.
class IdleConnections {
public:
    explicit IdleConnections(int port) : port_(port) {}

    void requestBegan(int peerPort);
    // Once the answer has been written.
    void requestEnded(int peerPort);

    // Shuts the reading side of every idle connection, so that it sees the
    // end and closes. A busy one is left alone: the library writes no answer
    // on a socket that reads its end.
    void stopReading();

private:
    const int port_;
    std::mutex mutex_;
    // A set: a request whose end was never told is forgotten at the end of
    // the next one from that port.
    std::set<int> busyPeers_;
};
