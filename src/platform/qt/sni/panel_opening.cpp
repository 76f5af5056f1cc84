#include "platform/qt/sni/panel_opening.h"

#include <algorithm>
#include <utility>

namespace platform::qt {

PanelOpening::PanelOpening(OpenedMenu& menu, std::chrono::milliseconds shownBound, std::chrono::milliseconds holdBound)
    : menu_(menu) {
    for (QTimer* bound : {&holdBound_, &shownBound_}) {
        bound->setSingleShot(true);
        bound->setTimerType(Qt::PreciseTimer);
    }
    holdBound_.setInterval(std::min(holdBound, shownBound));
    shownBound_.setInterval(shownBound);
    QObject::connect(&holdBound_, &QTimer::timeout, &holdBound_, [this] { endHold(); });
    QObject::connect(&shownBound_, &QTimer::timeout, &shownBound_, [this] { panelClosed(); });
}

bool PanelOpening::shows(const std::vector<MenuItem>& entries) const {
    return std::equal(shown_.begin(), shown_.end(), entries.begin(), entries.end(),
                      [](const MenuItem& a, const MenuItem& b) { return a.looksLike(b); });
}

void PanelOpening::show(const std::vector<MenuItem>& entries) {
    std::vector<MenuItem> before = std::exchange(shown_, entries);
    if (onShownChanged_) onShownChanged_(before);
}

void PanelOpening::announce() {
    if (sinceAnnounced_.isValid() && !sinceAnnounced_.hasExpired(openingsShareRebuild.count())) return;
    menu_.rebuildForOpening();
    // From the rebuild's end: calls that queued up behind a slow read share it too.
    sinceAnnounced_.start();
}

void PanelOpening::panelWillShow() {
    if (!holding_ && !showing_) {
        holding_ = true;
        menu_.holdTimers(true);
        // Not the whole time the menu is open: some panels never report the
        // close, or even the opening, and the health check must go on.
        holdBound_.start();
    }
    announce();
    menu_.showEntries();
}

void PanelOpening::panelOpened() {
    // An opening that was not announced is rebuilt too.
    if (!holding_ && !showing_) panelWillShow();
    if (showing_) return;
    showing_ = true;
    shownBound_.start();
}

void PanelOpening::endHold() {
    holding_ = false;
    holdBound_.stop();
    menu_.holdTimers(false);
}

void PanelOpening::panelClosed() {
    showing_ = false;
    shownBound_.stop();
    endHold();
    menu_.followEntries();
}

void PanelOpening::panelChose(size_t position) {
    if (position >= shown_.size() || shown_[position].isSeparator()) return;
    menu_.run(shown_[position]);
    // Choosing closes the menu on every panel, whether or not it says so.
    panelClosed();
}

}  // namespace platform::qt
