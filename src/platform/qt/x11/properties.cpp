/*
 * Reads window properties over xcb in two steps, a request that returns a cookie and a read that
 * waits for its answer, so a caller can send several requests before it waits for the first.
 */
#include "platform/qt/x11/properties.h"

#include "platform/qt/x11/x_reply.h"

namespace platform::qt {

xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t longLength) {
    return xcb_get_property(connection, 0, window, property, type, 0, longLength);
}

QByteArray propertyBytes(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    const auto reply = xReply(xcb_get_property_reply(connection, cookie, nullptr));
    // A property of another type answers with its real type and no bytes, so the types are
    // compared.
    if (!reply || reply->type != type) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get())};
}

std::vector<std::uint32_t> propertyValues(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const auto reply = xReply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 48 of them make 48 / 4 = 12 values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace platform::qt
