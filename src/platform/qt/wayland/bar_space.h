#pragma once

#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

namespace platform::qt {

// How far the bars of one output reach in from each of its edges, as the
// compositor tells it: layer-shell bars by their exclusive zones, other panels
// (Plasma's) by where it keeps pop-ups.
struct BarSpace {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    // Taken by layer-shell bars on one edge or the other of that axis; the compositor did not tell which.
    int unplacedVertical = 0;
    int unplacedHorizontal = 0;

    bool any() const { return top || bottom || left || right || unplacedVertical || unplacedHorizontal; }
};

// One axis of it, from a probe of `probeLength` (what layer-shell bars leave of
// the output's `outputLength`) and where the compositor put 1x1 pop-ups asked
// for right before the probe's start (-1) and right past its end (`probeLength`).
struct AxisSpace {
    int start = 0;
    int end = 0;
    int unplaced = 0;
};
AxisSpace axisSpaceFrom(int outputLength, int probeLength, std::optional<int> before, std::optional<int> after);

// An output, in Qt's global logical pixels, and what its bars take of it.
struct OutputBars {
    QRect output;
    BarSpace space;
};

// Whether a point can be the icon: on an output's bar, within the bar's depth
// from its edge. Where no output tells of a bar, any point on an output is taken.
bool pointOnBar(const std::vector<OutputBars>& outputs, QPoint point);

// Where the icon is, from the points of the click that opens a menu: the
// pointer's place where it lies on a bar, else the panel's point where it does
// (waybar names its icon's own coordinates, not the screen's), else unknown.
std::optional<QPoint> iconOnBars(const std::vector<OutputBars>& outputs, std::optional<QPoint> pointer,
                                 std::optional<QPoint> named);

// The output a menu opens on: the one holding the icon, else the first where a
// bar reserves room, else the first. Absent without outputs.
std::optional<size_t> barOutput(const std::vector<OutputBars>& outputs, std::optional<QPoint> icon);

// What the bars leave of the output: a work area. A bar the compositor did not
// place is taken to be on the edge the icon is nearer to; before any icon, on
// the top or the left.
QRect barFreeArea(const OutputBars& bars, std::optional<QPoint> icon);

}  // namespace platform::qt
