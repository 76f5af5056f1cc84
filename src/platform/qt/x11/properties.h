#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace platform::qt {

// Asks for a window's property of a type, at most `longLength` 32-bit units of it.
xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t longLength);

// The answer's bytes; empty when the property is missing or of another type.
QByteArray propertyBytes(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, xcb_atom_t type);

// The answer's 32-bit values; empty when the property is missing or of another format.
std::vector<std::uint32_t> propertyValues(xcb_connection_t* connection, xcb_get_property_cookie_t cookie);

}  // namespace platform::qt
