#pragma once

#include <cstdlib>
#include <memory>

namespace platform::qt {

struct FreeXReply {
    void operator()(void* reply) const { std::free(reply); }
};

// An xcb reply, which the caller frees with free(); null when the request failed.
template <typename Reply>
using XReply = std::unique_ptr<Reply, FreeXReply>;

template <typename Reply>
XReply<Reply> xReply(Reply* reply) {
    return XReply<Reply>(reply);
}

}  // namespace platform::qt
