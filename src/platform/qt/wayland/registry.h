#pragma once

#include <wayland-client.h>

struct xdg_wm_base;
struct zwlr_layer_shell_v1;

namespace platform::qt {

// The compositor's globals the tray uses, bound from its registry in one
// round trip; each null where the compositor offers none or did not answer.
// Destroyed with the object, the registry last.
class WaylandGlobals final {
public:
    // Bound with their events on `queue` (null: the display's default one).
    WaylandGlobals(wl_display* display, wl_event_queue* queue);
    ~WaylandGlobals();
    WaylandGlobals(const WaylandGlobals&) = delete;
    WaylandGlobals& operator=(const WaylandGlobals&) = delete;

    // Whether the compositor answered the round trip.
    bool answered() const { return answered_; }

    wl_compositor* compositor = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;

private:
    wl_registry* registry_ = nullptr;
    bool answered_ = false;
};

// Moves a proxy's events to a queue (null: the display's default one, which Qt dispatches).
template <typename Proxy>
void onQueue(Proxy* proxy, wl_event_queue* queue) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(proxy), queue);
}

// One round trip on `queue` (null: the default one); false when the connection failed.
bool roundTrip(wl_display* display, wl_event_queue* queue);

// Round trips until `done` is set by a listener, three at most.
void roundTripsUntil(wl_display* display, wl_event_queue* queue, const bool& done);

}  // namespace platform::qt
