#pragma once

#include <QSize>
#include <optional>

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct zwlr_layer_shell_v1;

namespace platform::qt {

// What the panels leave of an output, as the compositor sizes a layer surface
// anchored to all four edges: the one way a Wayland client learns the space a
// bar reserves (never where it is). The surface gets no buffer, so it never
// shows. Absent when the compositor does not answer.
std::optional<QSize> spaceLeftByPanels(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                       zwlr_layer_shell_v1* shell, wl_output* output);

// The same from an X client of a Wayland session, over a connection of its
// own, for the output the compositor chooses; absent without a layer shell.
std::optional<QSize> spaceLeftByWaylandPanels();

}  // namespace platform::qt
