/*
 * Declares typed wrappers around raw wl_proxy calls, for a surface's life from getLayerSurface
 * through its settings and listener to destroy. The configure event carries the serial that
 * ackConfigure sends back.
 */
#pragma once

#include <wayland-client.h>

#include <cstdint>

// The client side of the wlr layer-shell protocol, which no Debian package
// describes: the interface tables and the few requests the menu anchor sends.
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct xdg_popup;

extern "C" {
extern const wl_interface zwlr_layer_shell_v1_interface;
extern const wl_interface zwlr_layer_surface_v1_interface;
}

namespace platform::qt::layer_shell {

// The newest version these tables describe.
constexpr uint32_t version = 4;

// The values go over the wire as they are, so they cannot be renumbered.
enum Layer : uint32_t { background = 0, bottom = 1, top = 2, overlay = 3 };
// Bits to be joined with "|", which is why setAnchor takes a plain number: top, left and right
// together are 1 + 4 + 8 = 13.
enum Anchor : uint32_t { anchorTop = 1, anchorBottom = 2, anchorLeft = 4, anchorRight = 8 };
enum KeyboardInteractivity : uint32_t { keyboardNone = 0, keyboardExclusive = 1 };

// Cast to an array of function pointers in addListener, so it may hold nothing but these pointers,
// in the order of the event table.
struct SurfaceListener {
    void (*configure)(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height);
    void (*closed)(void* data, zwlr_layer_surface_v1* surface);
};

zwlr_layer_surface_v1* getLayerSurface(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output, Layer layer,
                                       const char* nameSpace);
void setSize(zwlr_layer_surface_v1* surface, uint32_t width, uint32_t height);
void setAnchor(zwlr_layer_surface_v1* surface, uint32_t anchor);
void setExclusiveZone(zwlr_layer_surface_v1* surface, int32_t zone);
void setKeyboardInteractivity(zwlr_layer_surface_v1* surface, KeyboardInteractivity interactivity);
void getPopup(zwlr_layer_surface_v1* surface, xdg_popup* popup);
void ackConfigure(zwlr_layer_surface_v1* surface, uint32_t serial);
void destroy(zwlr_layer_surface_v1* surface);
void destroy(zwlr_layer_shell_v1* shell);
int addListener(zwlr_layer_surface_v1* surface, const SurfaceListener* listener, void* data);

}  // namespace platform::qt::layer_shell
