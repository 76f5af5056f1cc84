#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace support {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// What the service does with a request it has read in full.
struct Reply {
    enum class Kind { answer, hang, close, reset, raw, endless };

    static Reply answer(int status, std::string body, Headers headers = {});
    static Reply json(std::string body, int status = 200);
    // Never answers; the connection stays open until the client or the service ends it.
    static Reply hang();
    static Reply close();
    // Closes with SO_LINGER 0, so the client sees a reset.
    static Reply reset();
    static Reply redirect(int status, std::string location);
    // Sends these bytes as they are, head included, then closes the connection.
    static Reply raw(std::string bytes);
    // Sends the head, then the repeated bytes again and again until the
    // client goes or the service stops: framing that never ends.
    static Reply endless(std::string head, std::string repeated);

    Reply after(Seconds wait) &&;
    Reply bytewise() &&;
    // Sends the head and this many bytes of the body, then resets the connection.
    Reply resetAfter(std::size_t bodyBytes) &&;
    // After raw bytes, keeps the connection and answers nothing more on it,
    // as a service does once it speaks another protocol there.
    Reply thenSilent() &&;

    Kind kind = Kind::answer;
    int status = 200;
    Headers headers;
    std::string body;
    Seconds delay{};
    bool oneByteAtATime = false;
    std::optional<std::size_t> resetAfterBytes;
    std::string repeated;
    bool silentAfter = false;
};

struct RecordedRequest {
    std::string raw;  // every byte of the request as it arrived
    std::string method;
    std::string target;
    Headers headers;
    std::string body;
    Clock::time_point received;
    std::size_t connection = 0;    // which connection, counted from 0 in the order accepted
    std::size_t onConnection = 0;  // which request on that connection, from 0
    // Set when the client closed a connection that the service held open.
    std::optional<Clock::time_point> clientDisconnected;

    std::optional<std::string> header(std::string_view name) const;
};

// An HTTP/1.1 service on an ephemeral 127.0.0.1 port that does exactly what
// its scripts say, byte for byte, and remembers every request.
class ScriptedService {
public:
    ScriptedService();
    ~ScriptedService();
    ScriptedService(const ScriptedService&) = delete;
    ScriptedService& operator=(const ScriptedService&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base() const;

    void script(std::string target, Reply reply);
    void scriptDefault(Reply reply);
    // The next request to target gets this reply, once; queued behind earlier ones.
    void scriptNext(std::string target, Reply reply);

    // The index-th request (from 0) to target, once it has come in.
    std::optional<RecordedRequest> waitForRequest(std::string_view target, std::size_t index, Seconds limit);
    // When the client left the index-th request to target that was held open.
    std::optional<Clock::time_point> waitForDisconnect(std::string_view target, std::size_t index, Seconds limit);
    std::vector<RecordedRequest> requests() const;
    std::size_t connectionsAccepted() const;

    // Like a real server's idle limit: a kept connection that waits this long
    // for its next request is closed (zero: as soon as an answer is sent).
    void closeIdleAfter(Seconds limit);

    // Ends every connection and joins every thread; the destructor calls it.
    void stop();

private:
    void acceptConnections();
    void serve(int connection, std::size_t ordinal);
    std::optional<RecordedRequest> readRequest(int connection, std::string& buffer, bool idle);
    bool perform(int connection, const Reply& reply, std::size_t recordIndex);
    void holdUntilClientLeaves(int connection, std::size_t recordIndex);
    bool sendUnlessStopped(int connection, std::string_view bytes) const;
    bool waitReadable(int connection, bool& stopped, std::optional<Seconds> limit = std::nullopt) const;
    void joinFinishedConnections();
    bool sleepUnlessStopped(Seconds wait) const;
    Reply replyFor(const std::string& target);
    std::size_t record(RecordedRequest request);
    const RecordedRequest* findLocked(std::string_view target, std::size_t index) const;

    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply, std::less<>> scripts_;
    std::multimap<std::string, Reply, std::less<>> nextReplies_;
    Reply defaultReply_;
    std::vector<RecordedRequest> records_;
    struct ConnectionThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ConnectionThread> connections_;
    std::size_t accepted_ = 0;
    std::optional<Seconds> idleLimit_;
    bool stopped_ = false;

    std::thread acceptor_;
};

// A loopback port that was free a moment ago: connecting to it is refused.
std::uint16_t unusedLoopbackPort();

}  // namespace support
