#pragma once

#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

#include "platform/qt/placement/scaled_screen.h"
#include "platform/qt/screen_edge.h"
#include "platform/qt/wayland/bar_space.h"
#include "platform/qt/x11/panel_struts.h"

class QScreen;

namespace platform::qt {

// Whether a point a panel sends can be on its icon. MATE's notification area
// sends one of its own window, (0, 27) below its 27 px top panel: an x or y of
// 0 cannot be the icon unless a panel runs along that very edge (the work area
// stops short of it). Only panels found from the work area rule a point out;
// with none found, every point is taken.
bool pointCanBeIcon(QPoint point, const QRect& screen, const QRect& workArea);

// The last point a StatusNotifierItem panel named with a click, in Qt's
// logical pixels, and what it is trusted for. Panels name points of their own
// choosing (waybar its icon's own coordinates), so how far one is believed is
// judged here alone: whether it may be the icon, which output it is on, and
// which edge of that output the bar runs along. The status item records the
// points; the menu and its anchors read them.
class PanelPoint final {
public:
    // The unit a panel names its points in on a scaled X11 screen: Plasma
    // names the display's pixels, GTK panels logical ones.
    enum class Unit { logical, native };
    struct Reading {
        QPoint logical;
        // The unit, where only one reading puts the point on a panel.
        std::optional<Unit> unit;
    };
    // A named point in Qt's logical pixels, read in the unit that puts it on a
    // panel strip (`nativeStrips`, in the display's pixels). Where both
    // readings do (near a panel's top-left corner), in the unit the panel's
    // last telling point was in (`usual`), else as named; where neither does,
    // as named. At one pixel a point both readings are the same.
    static Reading read(QPoint named, const std::vector<ScaledScreen>& screens,
                        const std::vector<PanelStrip>& nativeStrips, std::optional<Unit> usual);

    // Whether a point a panel names may be the icon, on the live desktop.
    static bool mayBeIcon(QPoint named);

    // Keeps a point a panel named if it may be the icon, and says whether it
    // did; a point ruled out leaves the last one kept as it was.
    bool record(QPoint named);

    // The last point kept, as the panel named it.
    std::optional<QPoint> named() const { return named_; }

    // The same in logical pixels, moved onto the desktop: where the icon is taken to be. Absent
    // before a point was kept while there was a screen to move it onto.
    std::optional<QPoint> icon() const { return icon_; }

    // The screen the last point kept lies on, else the primary one (null
    // without screens): the output a Wayland menu opens on.
    QScreen* output() const;

    // The edge of `output` a bar through a named point runs along: the nearer
    // of top and bottom.
    static ScreenEdge barEdge(QPoint named, const QRect& output);

    // On Wayland only the menu's anchor learns where the bars are, when it
    // opens: whether a point was kept since it last judged one, for the menu
    // that follows a click.
    bool unjudged() const { return unjudged_; }
    // Judges the click's points against the bars (iconOnBars), the pointer's
    // place on the anchor first; where neither can be the icon, the icon judged
    // before stays.
    void judgeOnBars(const std::vector<OutputBars>& outputs, std::optional<QPoint> pointer);
    // The icon as last judged against the bars.
    std::optional<QPoint> iconOnBar() const { return iconOnBar_; }

private:
    std::optional<QPoint> named_;
    std::optional<QPoint> icon_;
    bool unjudged_ = false;
    std::optional<QPoint> iconOnBar_;
    std::optional<Unit> unit_;
};

}  // namespace platform::qt
