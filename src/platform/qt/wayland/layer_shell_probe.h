#pragma once

#include <QSize>
#include <optional>

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;

namespace platform::qt {

// What the panels leave of an output, as the compositor sizes a layer surface
// anchored to all four edges: the one way a Wayland client learns the space a
// bar reserves (never where it is). The surface gets no buffer, so it never
// shows. Absent when the compositor does not answer.
std::optional<QSize> spaceLeftByPanels(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                       zwlr_layer_shell_v1* shell, wl_output* output);

// How far the panels reach in from an output's top and bottom edges.
struct PanelSpace {
    int top = 0;
    int bottom = 0;
    // Taken by layer-shell bars on a side the compositor did not tell.
    int unplaced = 0;
};

// The same as the compositor tells it. A layer surface anchored to all four
// edges gets what layer-shell bars leave, but not where; the compositor keeps
// a pop-up on the area it allows pop-ups in (the output, or the part no panel
// takes), so where it puts a 1x1 pop-up asked for right above and right below
// such a surface tells on which side there is room, and what it slid past.
// Absent when the compositor does not answer.
std::optional<PanelSpace> panelSpace(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                     zwlr_layer_shell_v1* shell, xdg_wm_base* wmBase, wl_output* output,
                                     int outputHeight);

// The reading of it: `above` and `below` are where the compositor put the pop-ups
// asked for at -1 and at `probeHeight`, in the probe's coordinates.
PanelSpace panelSpaceFrom(int outputHeight, int probeHeight, std::optional<int> above, std::optional<int> below);

// The same from an X client of a Wayland session, over a connection of its
// own, for the output the compositor chooses; absent without a layer shell.
std::optional<QSize> spaceLeftByWaylandPanels();

}  // namespace platform::qt
