#include "app/app_delegate.h"
#include "platform/qt/qt_application.h"

int main(int, char** argv) {
    // The tray takes no options: the toolkit sees the program name only.
    static int toolkitArgc = 1;
    app = platform::qt::makeApplication(toolkitArgc, argv, AppDelegate::tickInterval);
    delegate = std::make_shared<AppDelegate>();
    app->setDelegate(delegate);
    app->setActivationPolicy(platform::ActivationPolicy::accessory);
    app->run();
    // The toolkit must go before its own statics do, at the end of main.
    delegate.reset();
    app.reset();
    return 0;
}
