#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/net/connection_pool.h"
#include "platform/net/poller.h"

namespace {

using boost::asio::ip::tcp;

struct PeerCase {
    std::string name;
    // What the peer does while the connection sits idle in the pool.
    std::function<void(tcp::socket&)> peer;
    bool reused;
    // The peer is still there to see its end closed.
    bool peerListens;
};

void PrintTo(const PeerCase& value, std::ostream* out) { *out << value.name; }

class KeptConnection : public testing::TestWithParam<PeerCase> {
protected:
    KeptConnection() : acceptor(context, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
        endpoint = acceptor.local_endpoint();
        int failure = 0;
        auto kept = net::Connection::open(poller, endpoint, failure);
        peer = std::make_unique<tcp::socket>(acceptor.accept());
        EXPECT_NE(kept, nullptr) << failure;
        EXPECT_EQ(kept->finishConnecting(), 0);
        pool.keep(std::move(kept));
        GetParam().peer(*peer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    boost::asio::io_context context;
    tcp::acceptor acceptor;
    tcp::endpoint endpoint;
    net::Poller poller;
    net::ConnectionPool pool{4};
    std::unique_ptr<tcp::socket> peer;
};

// Once the session's thread has seen what the peer did, a connection the
// peer spoke on or left is closed on this side too, not handed out, and
// not left half open until the next read.
TEST_P(KeptConnection, IsHandedOutOnlyWhileThePeerIsQuiet) {
    poller.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    if (GetParam().peerListens && !GetParam().reused) {
        boost::system::error_code error;
        std::array<char, 64> unread{};
        peer->non_blocking(true);
        (void)peer->read_some(boost::asio::buffer(unread), error);
        // Closed with the peer's bytes unread, the end comes as a reset.
        EXPECT_TRUE(error == boost::asio::error::eof || error == boost::asio::error::connection_reset)
            << error.message();
    }
    EXPECT_EQ(pool.take(endpoint) != nullptr, GetParam().reused);
    EXPECT_EQ(pool.take(endpoint), nullptr) << "a connection is handed out once";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, KeptConnection,
    testing::Values(PeerCase{"Quiet", [](tcp::socket&) {}, true, true},
                    PeerCase{"WroteAnAnswerNobodyAskedFor",
                             [](tcp::socket& peer) {
                                 boost::asio::write(peer,
                                                    boost::asio::buffer(std::string_view(
                                                        "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n")));
                             },
                             false, true},
                    PeerCase{"ClosedItsSide", [](tcp::socket& peer) { peer.shutdown(tcp::socket::shutdown_send); },
                             false, true},
                    PeerCase{"Closed", [](tcp::socket& peer) { peer.close(); }, false, false},
                    PeerCase{"WroteThenClosed",
                             [](tcp::socket& peer) {
                                 boost::asio::write(peer, boost::asio::buffer(std::string_view("x")));
                                 peer.close();
                             },
                             false, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
