#pragma once

#include <QApplication>
#include <chrono>

namespace platform::qt {

// Qt on X tells the application it lost the keyboard a moment after a menu
// closes (about 0.1 s, its own delay), unless one of its windows takes the
// keyboard first. A menu opened in that moment takes it just too late, and
// the late deactivation would close the new menu at once. So a deactivation
// that comes while a menu is open is held for `deactivationGrace`, and the
// menu closed then only if the application is still inactive.
class GracefulApplication final : public QApplication {
public:
    static constexpr std::chrono::milliseconds deactivationGrace{250};

    GracefulApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void deactivateIfStillInactive();

    bool onX_ = false;
    bool holding_ = false;
};

}  // namespace platform::qt
