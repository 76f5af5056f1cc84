/*
 * Asks the X server where a window sits and waits for the answer.
 */
#include "platform/qt/x11/window_tree.h"

#include "platform/qt/x11/x_reply.h"

namespace platform::qt {

std::optional<WindowTree> queryTree(xcb_connection_t* connection, xcb_window_t window) {
    const auto reply = xReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!reply) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    // The children lie inside the reply, which is freed on return, so they are copied.
    return WindowTree{reply->root, reply->parent, {children, children + xcb_query_tree_children_length(reply.get())}};
}

}  // namespace platform::qt
