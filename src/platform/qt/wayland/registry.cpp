/*
 * Binds the compositor's globals and runs the round trips that bring their events in. The
 * constructor puts the registry on the caller's queue, adds the listener and then waits; the
 * listener fills the public members during that wait, so they are settled when the constructor
 * returns.
 */
#include "platform/qt/wayland/registry.h"

#include <algorithm>
#include <cstring>

#include "platform/qt/wayland/layer_shell_protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::qt {
namespace {

constexpr uint32_t xdgWmBaseVersion = 1;

// Called once per global on offer. The first of each kind wins, so a second seat is ignored and no
// bound proxy is overwritten. The version is the lower of the two sides': an offer of 5 for the
// layer shell is bound at 4, as binding above the offer is a protocol error.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* globals = static_cast<WaylandGlobals*>(data);
    if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !globals->shell)
        globals->shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, layer_shell::version)));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !globals->wmBase)
        globals->wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, xdgWmBaseVersion)));
    else if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals->compositor)
        globals->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !globals->shm)
        globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

// Has to exist although it does nothing, as libwayland aborts on an event whose listener entry is
// null.
void globalRemoved(void*, wl_registry*, uint32_t) {}

// Static, because the registry keeps a pointer to it.
const wl_registry_listener registryListener = {global, globalRemoved};

}  // namespace

WaylandGlobals::WaylandGlobals(wl_display* display, wl_event_queue* queue) {
    // Through a wrapper, so that no event of the registry reaches another queue first.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    // Set on the wrapper and not on the display, whose own queue stays as it is; the registry
    // created from the wrapper inherits it.
    onQueue(wrapper, queue);
    registry_ = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry_, &registryListener, this);
    answered_ = roundTrip(display, queue);
}

WaylandGlobals::~WaylandGlobals() {
    if (seat) wl_seat_destroy(seat);
    if (shm) wl_shm_destroy(shm);
    if (wmBase) xdg_wm_base_destroy(wmBase);
    if (shell) layer_shell::destroy(shell);
    if (compositor) wl_compositor_destroy(compositor);
    wl_registry_destroy(registry_);
}

bool roundTrip(wl_display* display, wl_event_queue* queue) {
    return (queue ? wl_display_roundtrip_queue(display, queue) : wl_display_roundtrip(display)) >= 0;
}

// `done` is a reference because listeners change it while a round trip dispatches; a copy would
// never be seen to change. A failed connection ends the loop early, so the caller has to look at
// its flag afterwards.
void roundTripsUntil(wl_display* display, wl_event_queue* queue, const bool& done) {
    for (int round = 0; round < 3 && !done; ++round)
        if (!roundTrip(display, queue)) return;
}

}  // namespace platform::qt
