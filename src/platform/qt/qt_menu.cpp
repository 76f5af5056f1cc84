#include "platform/qt/qt_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <utility>

#include "platform/qt/placement/menu_placement.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/wayland/layer_shell_anchor.h"
#include "platform/qt/wayland/wayland_menu_anchor.h"
#include "platform/qt/wayland/wayland_session.h"

namespace platform::qt {

QString menuText(const std::string& title) {
    return QString::fromUtf8(title.data(), qsizetype(title.size())).replace(u'&', QStringLiteral("&&"));
}

QtMenu::QtMenu(MenuTracking& tracking, std::chrono::milliseconds shownBound, std::chrono::milliseconds holdBound)
    : tracking_(tracking), menu_(std::make_unique<QMenu>()), panelOpening_(*this, shownBound, holdBound) {
    if (onWayland()) {
        waylandAnchor_ = LayerShellMenuAnchor::make(*menu_);
        if (!waylandAnchor_) waylandAnchor_ = std::make_unique<WaylandMenuAnchor>(*menu_);
    } else if (onXWayland()) {
        waylandAnchor_ = std::make_unique<XWaylandMenuAnchor>(*menu_);
    }
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    QObject::connect(menu_.get(), &QMenu::aboutToShow, &context_, [this] { willShow(); });
    QObject::connect(menu_.get(), &QMenu::aboutToHide, &context_, [this] { didHide(); });
    QObject::connect(&flushTimer_, &QTimer::timeout, &context_, [this] {
        // A menu a panel shows keeps its entries until it closes.
        if (dirty_ && !panelOpening_.panelShowing()) flush();
    });
}

QtMenu::~QtMenu() {
    for (const auto hold :
         {MenuTracking::Hold::shown, MenuTracking::Hold::choiceRunning, MenuTracking::Hold::panelDrawn})
        tracking_.end(this, hold);
    // Past the application's end Qt cannot take widgets down any more; the process is ending anyway.
    if (!QCoreApplication::instance()) {
        (void)waylandAnchor_.release();
        (void)menu_.release();
    }
}

void QtMenu::itemsChanged() {
    // A rebuild is many calls in a row; the QActions follow once, after the
    // last, and not at all when the entries end up as they are shown, as they
    // do on almost every tick.
    dirty_ = !panelOpening_.shows(items());
    if (!dirty_)
        flushTimer_.stop();
    else if (!flushTimer_.isActive())
        flushTimer_.start();
}

void QtMenu::flush() {
    dirty_ = false;
    flushTimer_.stop();
    if (panelOpening_.shows(items())) return;
    const std::vector<MenuItem>& entries = items();
    const QList<QAction*> actions = menu_->actions();
    qsizetype kept = 0;
    for (; kept < actions.size() && size_t(kept) < entries.size(); ++kept) {
        const MenuItem& entry = entries[size_t(kept)];
        QAction* action = actions[kept];
        if (entry.isSeparator() != action->isSeparator()) break;
        if (entry.isSeparator()) continue;
        const QString text = menuText(entry.title());
        if (action->text() != text) action->setText(text);
    }
    for (qsizetype i = kept; i < actions.size(); ++i) {
        menu_->removeAction(actions[i]);
        delete actions[i];
    }
    for (size_t i = size_t(kept); i < entries.size(); ++i) menu_->addAction(newAction(entries[i]));
    panelOpening_.show(entries);
}

QAction* QtMenu::newAction(const MenuItem& item) {
    auto* action = new QAction(menu_.get());
    if (item.isSeparator())
        action->setSeparator(true);
    else
        action->setText(menuText(item.title()));
    QObject::connect(action, &QAction::triggered, &context_, [this, action] { chosen(action); });
    return action;
}

void QtMenu::chosen(QAction* action) {
    const qsizetype index = menu_->actions().indexOf(action);
    const std::vector<MenuItem>& shown = panelOpening_.shown();
    if (index < 0 || size_t(index) >= shown.size()) return;
    // The entry the user saw, even if a rebuild replaced it since.
    runChosen(shown[size_t(index)]);
}

void QtMenu::runChosen(MenuItem item) {
    // Called once the menu is gone, and ahead of the timers it held back: those
    // wait for the choice as they waited for the open menu.
    tracking_.begin(this, MenuTracking::Hold::choiceRunning);
    // The command may change what the next opening shows.
    panelOpening_.entryChosen();
    QMetaObject::invokeMethod(
        &context_,
        [this, item = std::move(item)] {
            item.invoke();
            tracking_.end(this, MenuTracking::Hold::choiceRunning);
        },
        Qt::QueuedConnection);
}

void QtMenu::willShow() {
    tracking_.begin(this, MenuTracking::Hold::shown);
    notifyWillOpen();
    flush();
}

void QtMenu::didHide() {
    if (waylandAnchor_) waylandAnchor_->hide();
    tracking_.end(this, MenuTracking::Hold::shown);
}

void QtMenu::holdTimers(bool held) {
    if (held)
        tracking_.begin(this, MenuTracking::Hold::panelDrawn);
    else
        tracking_.end(this, MenuTracking::Hold::panelDrawn);
}

void QtMenu::followEntries() {
    if (dirty_) itemsChanged();
}

void QtMenu::closeIfOpen() {
    if (menu_->isVisible()) menu_->hide();
}

bool QtMenu::openAndWait(QPoint at, const MenuItem* positioningItem) {
    // Called again from inside the wait, a loop would nest in the open one for each call.
    if (waiting_) return false;
    // A second exec on an open QMenu would leave the first one waiting for good.
    closeIfOpen();
    if (dirty_) flush();
    QAction* atAction = nullptr;
    const std::vector<MenuItem>& entries = items();
    if (positioningItem && !entries.empty() && positioningItem >= entries.data() &&
        positioningItem < entries.data() + entries.size())
        atAction = menu_->actions().value(positioningItem - entries.data());
    if (waylandAnchor_) {
        const std::optional<QPoint> shown = waylandAnchor_->show(at, *panelPoint_);
        if (!shown) return false;
        at = *shown;
    }
    waiting_ = true;
    const bool chose = menu_->exec(at, atAction) != nullptr;
    waiting_ = false;
    return chose;
}

void QtMenu::open(QPoint at) {
    if (menu_->isVisible()) return;
    if (dirty_) flush();
    if (waylandAnchor_) {
        const std::optional<QPoint> shown = waylandAnchor_->show(at, *panelPoint_);
        if (!shown) return;
        at = *shown;
    }
    menu_->popup(at);
}

QPoint QtMenu::positionBeside(const QRect& anchor) {
    if (dirty_) flush();
    return menuPositionBeside(anchor, menu_->sizeHint());
}

QPoint QtMenu::positionAt(QPoint point) {
    if (dirty_) flush();
    return menuPositionAt(point, menu_->sizeHint());
}

bool QtMenu::popUp(const MenuItem* positioningItem, Point location, View& view) {
    const auto* qtView = dynamic_cast<const QtView*>(&view);
    return openAndWait(qtView ? qtView->globalPosition(location) : QCursor::pos(), positioningItem);
}

void QtMenu::cancelTracking() {
    if (menu_->isVisible()) {
        menu_->hide();
        return;
    }
    // Drawn by a panel: it cannot be closed from here, but it no longer holds timers back.
    panelOpening_.panelClosed();
}

}  // namespace platform::qt
