#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/geometry.h"
#include "platform/window.h"

namespace platform::qt {

// A view a menu can be popped up in. View coordinates have their origin at the
// lower left corner and y growing upward, as everywhere in our layer.
class QtView : public View {
public:
    virtual QPoint globalPosition(Point location) const = 0;
};

class QtWidgetView final : public QtView {
public:
    explicit QtWidgetView(const QWidget& widget) : widget_(widget) {}
    QPoint globalPosition(Point location) const override;

private:
    const QWidget& widget_;
};

// A borderless window that stays on top, never takes the focus and gets no
// taskbar entry.
class QtWindow final : public Window {
public:
    explicit QtWindow(const Rect& contentRect);

    std::optional<Screen> screen() const override;
    void setOpaque(bool opaque) override;
    void setBackgroundColor(Color color) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    View& contentView() override { return view_; }

    QWidget& widget() { return widget_; }

private:
    QWidget widget_;
    QtWidgetView view_;
};

}  // namespace platform::qt
