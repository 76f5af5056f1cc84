/*
 * Interns atom names over xcb in two passes: the first sends a request per name and keeps its
 * cookie, the second reads the replies in the same order. A single name takes the same path as a
 * list of one.
 */
#include "platform/qt/x11/atoms.h"

#include <cstdint>
#include <cstring>

#include "platform/qt/x11/x_reply.h"

namespace platform::qt {

std::vector<xcb_atom_t> atomsNamed(xcb_connection_t* connection, std::initializer_list<const char*> names,
                                   AtomLookup lookup) {
    const std::uint8_t onlyIfExists = lookup == AtomLookup::existing ? 1 : 0;
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(connection, onlyIfExists, std::uint16_t(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        const auto reply = xReply(xcb_intern_atom_reply(connection, cookie, nullptr));
        // A failed request still fills its slot, so result i belongs to name i and front() in
        // atomNamed has an element.
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name, AtomLookup lookup) {
    return atomsNamed(connection, {name}, lookup).front();
}

}  // namespace platform::qt
