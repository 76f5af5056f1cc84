#pragma once

#include <string>

namespace bench {

// The floor for a status read: one GET written on a plain blocking socket and
// its answer read back, on the calling thread, the connection kept from call
// to call as long as the service keeps it.
class RawStatusGet {
public:
    RawStatusGet(int port, const std::string& path);
    ~RawStatusGet();
    RawStatusGet(const RawStatusGet&) = delete;
    RawStatusGet& operator=(const RawStatusGet&) = delete;

    // True for an HTTP 200 answer with a body.
    bool perform();
    // perform() in two halves, so that several requests can be under way at
    // once: the request written, then its answer read.
    void send();
    bool receive();
    // The last answer's body.
    const std::string& body() const { return body_; }

private:
    bool connect();
    void disconnect();
    // The status, or 0 when the connection ended or the answer was not understood.
    int exchange(bool& nothingReceived);
    bool sendRequest();
    int receiveAnswer(bool& nothingReceived);

    int port_;
    std::string request_;
    int socket_ = -1;
    std::string received_;
    std::string body_;
    bool sentOnKept_ = false;
    bool sent_ = false;
};

}  // namespace bench
