#include "platform/qt/placement/layer_shell_probe.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "platform/qt/placement/layer_shell_protocol.h"

namespace platform::qt {
namespace {

struct Probe {
    bool configured = false;
    QSize size;
};

// No set_size is sent, so with all four edges anchored the size is the compositor's own. A later
// configure overwrites an earlier one.
void configured(void* data, zwlr_layer_surface_v1*, uint32_t, uint32_t width, uint32_t height) {
    auto* probe = static_cast<Probe*>(data);
    probe->size = QSize(int(width), int(height));
    probe->configured = true;
}

void closed(void*, zwlr_layer_surface_v1*) {}

const layer_shell::SurfaceListener probeListener = {configured, closed};

struct Globals {
    wl_compositor* compositor = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
};

// Called once for each global the registry announces. The first match of each interface is kept,
// as a second bind would lose the first proxy. The shell is bound at the lower of the two
// versions: with 5 offered and tables for 4 at 4, with 2 offered at 2. Asking for more than is
// offered is a protocol error.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals->compositor)
        globals->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !globals->shell)
        globals->shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, layer_shell::version)));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemoved};

}  // namespace

std::optional<QSize> spaceLeftByPanels(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                       zwlr_layer_shell_v1* shell, wl_output* output) {
    wl_surface* surface = wl_compositor_create_surface(compositor);
    if (queue) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface), queue);
    zwlr_layer_surface_v1* layer =
        layer_shell::getLayerSurface(shell, surface, output, layer_shell::overlay, "maskwell-menu-probe");
    Probe probe;
    layer_shell::addListener(layer, &probeListener, &probe);
    layer_shell::setAnchor(layer, layer_shell::anchorTop | layer_shell::anchorBottom | layer_shell::anchorLeft |
                                      layer_shell::anchorRight);
    wl_surface_commit(surface);
    for (int round = 0; round < 3 && !probe.configured; ++round)
        if ((queue ? wl_display_roundtrip_queue(display, queue) : wl_display_roundtrip(display)) < 0) break;
    layer_shell::destroy(layer);
    wl_surface_destroy(surface);
    if (!probe.configured || probe.size.isEmpty()) return std::nullopt;
    return probe.size;
}

std::optional<QSize> spaceLeftByWaylandPanels() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return std::nullopt;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    std::optional<QSize> left;
    if (wl_display_roundtrip(display) >= 0 && globals.compositor && globals.shell)
        left = spaceLeftByPanels(display, nullptr, globals.compositor, globals.shell, nullptr);
    // The proxies belong to the display, so they go before the disconnect.
    if (globals.shell) layer_shell::destroy(globals.shell);
    if (globals.compositor) wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return left;
}

}  // namespace platform::qt
