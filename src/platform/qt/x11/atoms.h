#pragma once

#include <xcb/xcb.h>

#include <initializer_list>
#include <vector>

namespace platform::qt {

// Whether an atom no client has made yet is made (for a property the tray
// writes) or answered with XCB_ATOM_NONE (for one it only reads).
enum class AtomLookup { make, existing };

// The atoms of the given names, asked all at once: one round trip. An atom
// the server does not answer is XCB_ATOM_NONE.
std::vector<xcb_atom_t> atomsNamed(xcb_connection_t* connection, std::initializer_list<const char*> names,
                                   AtomLookup lookup);

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name, AtomLookup lookup);

}  // namespace platform::qt
