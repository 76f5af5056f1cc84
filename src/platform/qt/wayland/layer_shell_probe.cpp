#include "platform/qt/wayland/layer_shell_probe.h"

#include <algorithm>

#include "platform/qt/wayland/layer_shell_protocol.h"
#include "platform/qt/wayland/registry.h"
#include "xdg-shell-client-protocol.h"

namespace platform::qt {
namespace {

struct Probe {
    bool configured = false;
    QSize size;
};

void configured(void* data, zwlr_layer_surface_v1*, uint32_t, uint32_t width, uint32_t height) {
    auto* probe = static_cast<Probe*>(data);
    probe->size = QSize(int(width), int(height));
    probe->configured = true;
}

void closed(void*, zwlr_layer_surface_v1*) {}

const layer_shell::SurfaceListener probeListener = {configured, closed};

// A layer surface over what the panels leave of an output, configured but
// never given a buffer, so it never shows.
class ProbeSurface {
public:
    ProbeSurface(wl_display* display, wl_event_queue* queue, wl_compositor* compositor, zwlr_layer_shell_v1* shell,
                 wl_output* output)
        : display_(display), queue_(queue), surface_(wl_compositor_create_surface(compositor)) {
        if (queue) onQueue(surface_, queue);
        layer_ = layer_shell::getLayerSurface(shell, surface_, output, layer_shell::overlay, "maskwell-menu-probe");
        layer_shell::addListener(layer_, &probeListener, &probe_);
        layer_shell::setAnchor(layer_, layer_shell::anchorTop | layer_shell::anchorBottom | layer_shell::anchorLeft |
                                           layer_shell::anchorRight);
        wl_surface_commit(surface_);
        waitUntil(probe_.configured);
    }
    ~ProbeSurface() {
        layer_shell::destroy(layer_);
        wl_surface_destroy(surface_);
    }
    ProbeSurface(const ProbeSurface&) = delete;
    ProbeSurface& operator=(const ProbeSurface&) = delete;

    std::optional<QSize> size() const {
        if (!probe_.configured || probe_.size.isEmpty()) return std::nullopt;
        return probe_.size;
    }
    zwlr_layer_surface_v1* layer() const { return layer_; }

    void waitUntil(const bool& done) { roundTripsUntil(display_, queue_, done); }

private:
    wl_display* display_;
    wl_event_queue* queue_;
    wl_surface* surface_;
    zwlr_layer_surface_v1* layer_;
    Probe probe_;
};

struct PopupPlace {
    bool configured = false;
    int y = 0;
};

void popupConfigured(void* data, xdg_popup*, int32_t, int32_t y, int32_t, int32_t) {
    auto* place = static_cast<PopupPlace*>(data);
    place->y = y;
    place->configured = true;
}

void popupDone(void*, xdg_popup*) {}

const xdg_popup_listener popupListener = {popupConfigured, popupDone};

void surfaceConfigured(void*, xdg_surface* surface, uint32_t serial) { xdg_surface_ack_configure(surface, serial); }

const xdg_surface_listener surfaceListener = {surfaceConfigured};

}  // namespace

std::optional<QSize> spaceLeftByPanels(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                       zwlr_layer_shell_v1* shell, wl_output* output) {
    return ProbeSurface(display, queue, compositor, shell, output).size();
}

namespace {

// Where the compositor puts a 1x1 pop-up of the probe asked for at `y` (just
// outside one edge), sliding it onto the area it keeps pop-ups in.
std::optional<int> placedPopupY(ProbeSurface& probe, wl_compositor* compositor, wl_event_queue* queue,
                                xdg_wm_base* wmBase, int y, xdg_positioner_gravity gravity) {
    wl_surface* surface = wl_compositor_create_surface(compositor);
    if (queue) onQueue(surface, queue);
    xdg_positioner* positioner = xdg_wm_base_create_positioner(wmBase);
    xdg_positioner_set_size(positioner, 1, 1);
    xdg_positioner_set_anchor_rect(positioner, 0, y, 1, 1);
    xdg_positioner_set_anchor(positioner, gravity == XDG_POSITIONER_GRAVITY_TOP_RIGHT
                                              ? XDG_POSITIONER_ANCHOR_TOP_LEFT
                                              : XDG_POSITIONER_ANCHOR_BOTTOM_LEFT);
    xdg_positioner_set_gravity(positioner, gravity);
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    if (queue) onQueue(xdgSurface, queue);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, nullptr);
    xdg_popup* popup = xdg_surface_get_popup(xdgSurface, nullptr, positioner);
    if (queue) onQueue(popup, queue);
    PopupPlace place;
    xdg_popup_add_listener(popup, &popupListener, &place);
    layer_shell::getPopup(probe.layer(), popup);
    xdg_positioner_destroy(positioner);
    wl_surface_commit(surface);
    probe.waitUntil(place.configured);
    xdg_popup_destroy(popup);
    xdg_surface_destroy(xdgSurface);
    wl_surface_destroy(surface);
    if (!place.configured) return std::nullopt;
    return place.y;
}

}  // namespace

std::optional<PanelSpace> panelSpace(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                     zwlr_layer_shell_v1* shell, xdg_wm_base* wmBase, wl_output* output,
                                     int outputHeight) {
    ProbeSurface probe(display, queue, compositor, shell, output);
    const std::optional<QSize> left = probe.size();
    if (!left) return std::nullopt;
    const int height = left->height();
    const std::optional<int> above =
        placedPopupY(probe, compositor, queue, wmBase, 0, XDG_POSITIONER_GRAVITY_TOP_RIGHT);
    const std::optional<int> below =
        placedPopupY(probe, compositor, queue, wmBase, height - 1, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    return panelSpaceFrom(outputHeight, height, above, below);
}

PanelSpace panelSpaceFrom(int outputHeight, int probeHeight, std::optional<int> above, std::optional<int> below) {
    PanelSpace space;
    const bool roomAbove = above && *above < 0;
    const bool roomBelow = below && *below >= probeHeight;
    // The part of the output the probe was not given: layer-shell bars, on the side with room left.
    const int layerDepth = std::max(0, outputHeight - probeHeight);
    if (roomAbove == roomBelow)
        space.unplaced = layerDepth;
    else if (roomAbove)
        space.top = layerDepth;
    else
        space.bottom = layerDepth;
    // A pop-up slid into the probe: the compositor keeps pop-ups off a panel the probe covers.
    if (!roomAbove && above) space.top += std::max(0, *above);
    if (!roomBelow && below) space.bottom += std::max(0, probeHeight - 1 - *below);
    return space;
}

std::optional<QSize> spaceLeftByWaylandPanels() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return std::nullopt;
    std::optional<QSize> left;
    {
        const WaylandGlobals globals(display, nullptr);
        if (globals.answered() && globals.compositor && globals.shell)
            left = spaceLeftByPanels(display, nullptr, globals.compositor, globals.shell, nullptr);
    }
    wl_display_disconnect(display);
    return left;
}

}  // namespace platform::qt
