#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net/connection_pool.h"

namespace {

using boost::asio::ip::tcp;

struct PeerCase {
    std::string name;
    // What the peer does while the connection sits idle in the pool.
    std::function<void(tcp::socket&)> peer;
    bool reused;
};

void PrintTo(const PeerCase& value, std::ostream* out) { *out << value.name; }

class KeptConnection : public testing::TestWithParam<PeerCase> {};

// Nothing watches an idle connection: what the peer did meanwhile is found by
// the look taken when the connection is handed out.
TEST_P(KeptConnection, IsHandedOutOnlyWhileThePeerIsQuiet) {
    boost::asio::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    const tcp::endpoint endpoint = acceptor.local_endpoint();
    auto kept = std::make_unique<net::Connection>(context, endpoint);
    kept->socket.connect(endpoint);
    tcp::socket peer = acceptor.accept();

    net::ConnectionPool pool(4);
    pool.keep(std::move(kept));
    GetParam().peer(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto taken = pool.take(endpoint);
    EXPECT_EQ(taken != nullptr, GetParam().reused);
    EXPECT_EQ(pool.take(endpoint), nullptr) << "a connection is handed out once";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, KeptConnection,
    testing::Values(PeerCase{"Quiet", [](tcp::socket&) {}, true},
                    PeerCase{"WroteAnAnswerNobodyAskedFor",
                             [](tcp::socket& peer) {
                                 boost::asio::write(peer,
                                                    boost::asio::buffer(std::string_view(
                                                        "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n")));
                             },
                             false},
                    PeerCase{"Closed", [](tcp::socket& peer) { peer.close(); }, false},
                    PeerCase{"WroteThenClosed",
                             [](tcp::socket& peer) {
                                 boost::asio::write(peer, boost::asio::buffer(std::string_view("x")));
                                 peer.close();
                             },
                             false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
