#include "app/app_delegate.h"
#include "platform/qt/qt_application.h"

int main(int, char** argv) {
    // The tray takes no options: the toolkit sees the program name only.
    static int toolkitArgc = 1;
    app = platform::qt::makeApplication(toolkitArgc, argv);
    delegate = std::make_shared<AppDelegate>();
    app->setDelegate(delegate);
    app->setActivationPolicy(platform::ActivationPolicy::accessory);
    app->run();
    return 0;
}
