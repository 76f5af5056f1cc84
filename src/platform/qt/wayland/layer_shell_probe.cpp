/*
 * Learns how much room panels take by having the compositor size and place things and reading its
 * answers. A ProbeSurface is configured to the size that bars leave; barSpace() then puts it on
 * screen and asks for four one-pixel pop-ups, one beyond each edge, and hands the resulting places
 * to axisSpaceFrom() axis by axis. The calls block: answers are awaited by round trips on the
 * given queue, where null stands for the connection's default one. The probe and its pop-ups live
 * only as long as the call.
 */
#include "platform/qt/wayland/layer_shell_probe.h"

#include <algorithm>

#include "platform/qt/wayland/clear_buffer.h"
#include "platform/qt/wayland/layer_shell_protocol.h"
#include "platform/qt/wayland/registry.h"
#include "xdg-shell-client-protocol.h"

namespace platform::qt {
namespace {

// Written by the listener during the wait. The serial is kept because the acknowledgement comes
// later, and only if a buffer is to be attached.
struct Probe {
    bool configured = false;
    uint32_t serial = 0;
    QSize size;
};

void configured(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
    auto* probe = static_cast<Probe*>(data);
    // Zero in a dimension means the compositor leaves it to the client; size() then reports no
    // answer.
    probe->size = QSize(int(width), int(height));
    probe->serial = serial;
    probe->configured = true;
}

// A probe closed before it was configured has no size to report, so nothing needs doing here.
void closed(void*, zwlr_layer_surface_v1*) {}

const layer_shell::SurfaceListener probeListener = {configured, closed};

// A layer surface over what the panels leave of an output, configured but
// never given a buffer, so it never shows.
class ProbeSurface {
public:
    // The wait happens in here, so size() has its final answer as soon as the object exists.
    ProbeSurface(wl_display* display, wl_event_queue* queue, wl_compositor* compositor, zwlr_layer_shell_v1* shell,
                 wl_output* output)
        : display_(display), queue_(queue), surface_(wl_compositor_create_surface(compositor)) {
        if (queue) onQueue(surface_, queue);
        layer_ = layer_shell::getLayerSurface(shell, surface_, output, layer_shell::overlay, "maskwell-menu-probe");
        layer_shell::addListener(layer_, &probeListener, &probe_);
        // No size and no exclusive zone are set, so the compositor chooses the size and keeps the
        // surface off the space bars reserve: with a 30 pixel bar on top of a 1920x1080 output,
        // 1920x1050.
        layer_shell::setAnchor(layer_, layer_shell::anchorTop | layer_shell::anchorBottom | layer_shell::anchorLeft |
                                           layer_shell::anchorRight);
        wl_surface_commit(surface_);
        waitUntil(probe_.configured);
    }
    ~ProbeSurface() {
        // The role object goes before the wl_surface it was given to.
        layer_shell::destroy(layer_);
        wl_surface_destroy(surface_);
    }
    // The listener holds the address of probe_, and a copy would destroy the same objects twice.
    ProbeSurface(const ProbeSurface&) = delete;
    ProbeSurface& operator=(const ProbeSurface&) = delete;

    std::optional<QSize> size() const {
        if (!probe_.configured || probe_.size.isEmpty()) return std::nullopt;
        return probe_.size;
    }
    zwlr_layer_surface_v1* layer() const { return layer_; }
    // Takes the compositor's size, before a buffer is attached.
    void ackConfigure() { layer_shell::ackConfigure(layer_, probe_.serial); }
    wl_surface* surface() const { return surface_; }

    // Taken by reference because the listeners change the flag while the round trips dispatch; a
    // copy would stay false.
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
    QPoint at;
};

void popupConfigured(void* data, xdg_popup*, int32_t x, int32_t y, int32_t, int32_t) {
    auto* place = static_cast<PopupPlace*>(data);
    // Relative to the probe's top-left corner, so -1 is one pixel above it or to its left.
    place->at = QPoint(x, y);
    place->configured = true;
}

void popupDone(void*, xdg_popup*) {}

// Sent only after a reposition request, which the probe never makes; a listener has every slot filled all the same.
void popupRepositioned(void*, xdg_popup*, uint32_t) {}

const xdg_popup_listener popupListener = {popupConfigured, popupDone, popupRepositioned};

// The pop-up gets no buffer and so stays invisible; its configure is acknowledged as the protocol
// asks.
void surfaceConfigured(void*, xdg_surface* surface, uint32_t serial) { xdg_surface_ack_configure(surface, serial); }

const xdg_surface_listener surfaceListener = {surfaceConfigured};

}  // namespace

std::optional<QSize> spaceLeftByPanels(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                       zwlr_layer_shell_v1* shell, wl_output* output) {
    // The temporary probe lasts to the end of this expression, so the size is copied out before
    // its surface is destroyed.
    return ProbeSurface(display, queue, compositor, shell, output).size();
}

namespace {

// Just outside one edge of the probe, and the way the compositor may slide a pop-up back.
struct Outside {
    // In the probe's coordinates: the pixel just inside the edge, from which anchor and gravity
    // push the pop-up out.
    QPoint at;
    xdg_positioner_anchor anchor;
    xdg_positioner_gravity gravity;
    // One axis only, so that a shift found on it is due to that edge alone.
    xdg_positioner_constraint_adjustment slide;
};

// Where the compositor puts a 1x1 pop-up of the probe asked for just outside
// one edge, sliding it onto the area it keeps pop-ups in.
std::optional<QPoint> placedPopup(ProbeSurface& probe, const WaylandGlobals& globals, wl_event_queue* queue,
                                  const Outside& outside) {
    wl_surface* surface = wl_compositor_create_surface(globals.compositor);
    if (queue) onQueue(surface, queue);
    xdg_positioner* positioner = xdg_wm_base_create_positioner(globals.wmBase);
    xdg_positioner_set_size(positioner, 1, 1);
    xdg_positioner_set_anchor_rect(positioner, outside.at.x(), outside.at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, outside.anchor);
    xdg_positioner_set_gravity(positioner, outside.gravity);
    xdg_positioner_set_constraint_adjustment(positioner, outside.slide);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, surface);
    if (queue) onQueue(xdgSurface, queue);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, nullptr);
    // The parent is left null here and supplied by getPopup(), which has to come before the
    // commit.
    xdg_popup* popup = xdg_surface_get_popup(xdgSurface, nullptr, positioner);
    if (queue) onQueue(popup, queue);
    PopupPlace place;
    xdg_popup_add_listener(popup, &popupListener, &place);
    layer_shell::getPopup(probe.layer(), popup);
    xdg_positioner_destroy(positioner);
    wl_surface_commit(surface);
    probe.waitUntil(place.configured);
    // Destroyed whether or not an answer came, because the listener points at the local place.
    // Pop-up, xdg_surface, wl_surface is the order the protocol requires.
    xdg_popup_destroy(popup);
    xdg_surface_destroy(xdgSurface);
    wl_surface_destroy(surface);
    if (!place.configured) return std::nullopt;
    return place.at;
}

}  // namespace

std::optional<BarSpace> barSpace(wl_display* display, wl_event_queue* queue, const WaylandGlobals& globals,
                                 wl_output* output, QSize outputSize) {
    // Measured before the buffer is made, since its size is the size the buffer must have.
    ProbeSurface probe(display, queue, globals.compositor, globals.shell, output);
    const std::optional<QSize> left = probe.size();
    if (!left) return std::nullopt;
    const int width = left->width();
    const int height = left->height();
    // On screen, clear and taking no input: KWin places the pop-ups of a layer
    // surface that is not on screen against the output the pointer is on.
    const ClearBuffer content(globals.shm, *left);
    if (content.buffer()) {
        // The first configure must be acknowledged before a buffer is committed. Without shared
        // memory this is skipped and the pop-ups are asked of a probe that is not on screen.
        probe.ackConfigure();
        // An empty region lets clicks and the pointer through to what lies below. The request
        // copies it, so it can be destroyed straight away.
        wl_region* none = wl_compositor_create_region(globals.compositor);
        wl_surface_set_input_region(probe.surface(), none);
        wl_region_destroy(none);
        wl_surface_attach(probe.surface(), content.buffer(), 0, 0);
        wl_surface_commit(probe.surface());
        roundTrip(display, queue);
    }
    const auto place = [&](const Outside& outside) { return placedPopup(probe, globals, queue, outside); };
    // Asked for at (0, -1): the pop-up grows upwards from the probe's top-left corner. It stays at
    // y -1 if there is room above and is slid to 0 if pop-ups may not go higher than the probe.
    const std::optional<QPoint> above = place({{0, 0},
                                               XDG_POSITIONER_ANCHOR_TOP_LEFT,
                                               XDG_POSITIONER_GRAVITY_TOP_RIGHT,
                                               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y});
    // The anchor is the lower edge of the last row, so a probe 1050 high asks for y 1050, the
    // first row below it.
    const std::optional<QPoint> below = place({{0, height - 1},
                                               XDG_POSITIONER_ANCHOR_BOTTOM_LEFT,
                                               XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT,
                                               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y});
    // Growing left from the same corner asks for x -1.
    const std::optional<QPoint> before = place({{0, 0},
                                                XDG_POSITIONER_ANCHOR_TOP_LEFT,
                                                XDG_POSITIONER_GRAVITY_BOTTOM_LEFT,
                                                XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X});
    // The right edge of the last column: a probe 1920 wide asks for x 1920.
    const std::optional<QPoint> after = place({{width - 1, 0},
                                               XDG_POSITIONER_ANCHOR_TOP_RIGHT,
                                               XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT,
                                               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X});
    // A pop-up that got no answer stays absent and is not turned into 0, which would read as a
    // real place.
    const auto y = [](const std::optional<QPoint>& at) { return at ? std::optional<int>(at->y()) : std::nullopt; };
    const auto x = [](const std::optional<QPoint>& at) { return at ? std::optional<int>(at->x()) : std::nullopt; };
    // Output and probe lengths go in together: 1080 against 1050 leaves 30 pixels to account for,
    // and the two places tell about the sides.
    const AxisSpace vertical = axisSpaceFrom(outputSize.height(), height, y(above), y(below));
    const AxisSpace horizontal = axisSpaceFrom(outputSize.width(), width, x(before), x(after));
    BarSpace space;
    space.top = vertical.start;
    space.bottom = vertical.end;
    space.unplacedVertical = vertical.unplaced;
    space.left = horizontal.start;
    space.right = horizontal.end;
    space.unplacedHorizontal = horizontal.unplaced;
    return space;
}

std::optional<QSize> spaceLeftByWaylandPanels() {
    // A null name means the display the environment names, through WAYLAND_DISPLAY.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return std::nullopt;
    std::optional<QSize> left;
    {
        // The inner scope destroys the globals before the disconnect below, since their objects
        // belong to this connection. The null queue keeps everything on its default queue, which
        // no one else dispatches.
        const WaylandGlobals globals(display, nullptr);
        if (globals.answered() && globals.compositor && globals.shell)
            left = spaceLeftByPanels(display, nullptr, globals.compositor, globals.shell, nullptr);
    }
    wl_display_disconnect(display);
    return left;
}

}  // namespace platform::qt
