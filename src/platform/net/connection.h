#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace net {

// One TCP connection to the endpoint it was opened for.
struct Connection {
    Connection(boost::asio::io_context& context, boost::asio::ip::tcp::endpoint endpoint)
        : socket(context), endpoint(std::move(endpoint)) {}

    boost::asio::ip::tcp::socket socket;
    boost::asio::ip::tcp::endpoint endpoint;
};

}  // namespace net
