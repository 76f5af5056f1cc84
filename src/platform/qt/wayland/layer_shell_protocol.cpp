/*
 * Describes the layer-shell interfaces to libwayland in hand-written tables and wraps their
 * requests in typed functions. Each wrapper hands wl_proxy_marshal_flags an opcode, which is the
 * request's index in its table, and libwayland reads the signature there to learn how many
 * variadic arguments follow and of what type. Table rows, enum values and argument lists therefore
 * have to agree, as the compiler checks none of it. Events come back by their index in the event
 * table, through the listener given to addListener.
 */
#include "platform/qt/wayland/layer_shell_protocol.h"

#include "xdg-shell-client-protocol.h"

namespace {

// One entry per argument; null where the argument is no object.
const wl_interface* const noTypes[4] = {};
// Five entries for the five arguments of "no?ous": the new layer surface, the wl_surface, the
// output that may be null, then a number and a string, which have no interface.
const wl_interface* const getLayerSurfaceTypes[] = {&zwlr_layer_surface_v1_interface, &wl_surface_interface,
                                                    &wl_output_interface, nullptr, nullptr};
const wl_interface* const getPopupTypes[] = {&xdg_popup_interface};

// A leading digit is the version that brought the message.
const wl_message shellRequests[] = {
    {"get_layer_surface", "no?ous", const_cast<const wl_interface**>(getLayerSurfaceTypes)},
    {"destroy", "3", const_cast<const wl_interface**>(noTypes)},
};

// Opcodes are row numbers of shellRequests, so a row and its enumerator move together.
enum ShellRequest : uint32_t { getLayerSurfaceRequest, destroyShellRequest };

// The order of the rows is the protocol's own: the compositor sees just the row number, not the
// name.
const wl_message surfaceRequests[] = {
    {"set_size", "uu", const_cast<const wl_interface**>(noTypes)},
    {"set_anchor", "u", const_cast<const wl_interface**>(noTypes)},
    {"set_exclusive_zone", "i", const_cast<const wl_interface**>(noTypes)},
    {"set_margin", "iiii", const_cast<const wl_interface**>(noTypes)},
    {"set_keyboard_interactivity", "u", const_cast<const wl_interface**>(noTypes)},
    {"get_popup", "o", const_cast<const wl_interface**>(getPopupTypes)},
    {"ack_configure", "u", const_cast<const wl_interface**>(noTypes)},
    {"destroy", "", const_cast<const wl_interface**>(noTypes)},
    {"set_layer", "2u", const_cast<const wl_interface**>(noTypes)},
};

// Row numbers of surfaceRequests, counted from 0: ack_configure is the seventh row, so its opcode
// is 6. setMarginRequest has to keep its place even without a wrapper, or the later opcodes would
// shift.
enum SurfaceRequest : uint32_t {
    setSizeRequest,
    setAnchorRequest,
    setExclusiveZoneRequest,
    setMarginRequest,
    setKeyboardInteractivityRequest,
    getPopupRequest,
    ackConfigureRequest,
    destroySurfaceRequest,
};

// An event's row number picks the member of SurfaceListener that is called, so both keep the same
// order.
const wl_message surfaceEvents[] = {
    {"configure", "uuu", const_cast<const wl_interface**>(noTypes)},
    {"closed", "", const_cast<const wl_interface**>(noTypes)},
};

wl_proxy* proxy(zwlr_layer_surface_v1* surface) { return reinterpret_cast<wl_proxy*>(surface); }

// Fits just the requests whose signature is a single "u" and that create no object.
void send(zwlr_layer_surface_v1* surface, uint32_t opcode, uint32_t value) {
    wl_proxy_marshal_flags(proxy(surface), opcode, nullptr, wl_proxy_get_version(proxy(surface)), 0, value);
}

}  // namespace

extern "C" {
// The counts beside the tables must equal their rows, since libwayland has no other way to know
// where a table ends.
const wl_interface zwlr_layer_shell_v1_interface = {
    "zwlr_layer_shell_v1", int(platform::qt::layer_shell::version), 2, shellRequests, 0, nullptr};
const wl_interface zwlr_layer_surface_v1_interface = {
    "zwlr_layer_surface_v1", int(platform::qt::layer_shell::version), 9, surfaceRequests, 2, surfaceEvents};
}

namespace platform::qt::layer_shell {

// The nullptr after the flags fills the "n" slot, for which libwayland puts in the id of the proxy
// it creates. The new proxy takes the shell's version and event queue. A null output is allowed by
// the "?" in the signature; a null surface is not.
zwlr_layer_surface_v1* getLayerSurface(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output, Layer layer,
                                       const char* nameSpace) {
    auto* shellProxy = reinterpret_cast<wl_proxy*>(shell);
    return reinterpret_cast<zwlr_layer_surface_v1*>(
        wl_proxy_marshal_flags(shellProxy, getLayerSurfaceRequest, &zwlr_layer_surface_v1_interface,
                               wl_proxy_get_version(shellProxy), 0, nullptr, surface, output, uint32_t(layer),
                               nameSpace));
}

void setSize(zwlr_layer_surface_v1* surface, uint32_t width, uint32_t height) {
    wl_proxy_marshal_flags(proxy(surface), setSizeRequest, nullptr, wl_proxy_get_version(proxy(surface)), 0, width,
                           height);
}

void setAnchor(zwlr_layer_surface_v1* surface, uint32_t anchor) { send(surface, setAnchorRequest, anchor); }

// Does not go through send, because the argument is signed ("i") and may be negative.
void setExclusiveZone(zwlr_layer_surface_v1* surface, int32_t zone) {
    wl_proxy_marshal_flags(proxy(surface), setExclusiveZoneRequest, nullptr, wl_proxy_get_version(proxy(surface)), 0,
                           zone);
}

void setKeyboardInteractivity(zwlr_layer_surface_v1* surface, KeyboardInteractivity interactivity) {
    send(surface, setKeyboardInteractivityRequest, uint32_t(interactivity));
}

// The signature "o" has no "?", so the popup must not be null.
void getPopup(zwlr_layer_surface_v1* surface, xdg_popup* popup) {
    wl_proxy_marshal_flags(proxy(surface), getPopupRequest, nullptr, wl_proxy_get_version(proxy(surface)), 0, popup);
}

void ackConfigure(zwlr_layer_surface_v1* surface, uint32_t serial) { send(surface, ackConfigureRequest, serial); }

// The flag frees the proxy in the same call that sends the request, so the pointer is dead
// afterwards.
void destroy(zwlr_layer_surface_v1* surface) {
    wl_proxy_marshal_flags(proxy(surface), destroySurfaceRequest, nullptr, wl_proxy_get_version(proxy(surface)),
                           WL_MARSHAL_FLAG_DESTROY);
}

// A compositor that offers version 2 gets a shell bound at min(2, 4) = 2, for which just the
// client's proxy is freed and nothing is sent.
void destroy(zwlr_layer_shell_v1* shell) {
    auto* shellProxy = reinterpret_cast<wl_proxy*>(shell);
    // Before version 3 the global has no destructor request.
    if (wl_proxy_get_version(shellProxy) >= 3)
        wl_proxy_marshal_flags(shellProxy, destroyShellRequest, nullptr, wl_proxy_get_version(shellProxy),
                               WL_MARSHAL_FLAG_DESTROY);
    else
        wl_proxy_destroy(shellProxy);
}

// libwayland treats the listener as an array of function pointers and keeps the pointer, not a
// copy, so it must outlive the surface's proxy. Returns 0, or -1 if the proxy already has a
// listener.
int addListener(zwlr_layer_surface_v1* surface, const SurfaceListener* listener, void* data) {
    return wl_proxy_add_listener(proxy(surface),
                                 reinterpret_cast<void (**)(void)>(const_cast<SurfaceListener*>(listener)), data);
}

}  // namespace platform::qt::layer_shell
