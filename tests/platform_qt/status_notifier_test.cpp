// With a StatusNotifierWatcher on the bus, Qt exports the icon and its menu
// over D-Bus. A panel reading the menu gets menuWillOpen run first, sees the
// same ids and no update after a rebuild that changed nothing, and a click on
// the item opens the menu as on any panel.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <memory>

#include "menu_fixtures.h"
#include "platform/application.h"
#include "platform/qt/qt_menu.h"
#include "qt_test_application.h"

using namespace std::chrono_literals;

namespace {

// Counts the menu's change signals as a panel receives them.
class MenuSignals final : public QObject {
    Q_OBJECT

public:
    int layoutUpdates = 0;
    int propertyUpdates = 0;

public Q_SLOTS:
    void layoutUpdated() { ++layoutUpdates; }
    void itemsPropertiesUpdated() { ++propertyUpdates; }
};

struct Entry {
    int id;
    QString label;
    QString type;
};

Entry entryOf(const QDBusArgument& argument, std::vector<Entry>* children) {
    Entry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        if (children) children->push_back(entryOf(child.variant().value<QDBusArgument>(), nullptr));
    }
    argument.endArray();
    argument.endStructure();
    entry.label = properties.value("label").toString();
    entry.type = properties.value("type").toString();
    return entry;
}

const std::vector<std::string> trayTitles = {
    "Pause Masking", "Settings…", "Preview Mask (2s)…", "", "Set Up OBS Scenes…", "Run OBS Credential Probe…",
    "Request Screen Recording…", "", "Quit Maskwell"};

class StatusNotifierItem : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // After the application, whose event loop reads the watcher's output, and before the
        // first tray icon of the process: Qt looks for a watcher only then.
        testApplication();
        watcher = new QProcess;
        watcher->start(FAKE_STATUS_NOTIFIER_WATCHER);
        ASSERT_TRUE(watcher->waitForReadyRead(10000));
        ASSERT_EQ(watcher->readLine().trimmed(), "ready");
    }
    static void TearDownTestSuite() {
        watcher->kill();
        watcher->waitForFinished();
        delete watcher;
    }

    void SetUp() override {
        ASSERT_NE(watcher, nullptr);
        delegate->titles = trayTitles;
        menu->setDelegate(delegate);
        item->setMenu(menu);
        delegate->fill(*menu);
        item->setVisible(true);
        item->button()->setImage(app.imageWithSize({22, 22}));
        item->button()->setToolTip("Maskwell");
        ASSERT_TRUE(spinUntil([] { return watcher->canReadLine(); }));
        service = QString::fromUtf8(watcher->readLine().trimmed());
        auto* counter = &menuSignals;
        ASSERT_TRUE(bus().connect(service, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", counter,
                                  SLOT(layoutUpdated())));
        ASSERT_TRUE(bus().connect(service, "/MenuBar", "com.canonical.dbusmenu", "ItemsPropertiesUpdated", counter,
                                  SLOT(itemsPropertiesUpdated())));
    }

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    // The tray answers on this very thread, so the wait serves the event loop.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = bus().call(message, QDBus::BlockWithGui);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments) {
        return call("/MenuBar", "com.canonical.dbusmenu", method, arguments);
    }
    QVariant itemProperty(const QString& name) {
        const QDBusMessage reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                        {QStringLiteral("org.kde.StatusNotifierItem"), name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    std::vector<Entry> layout() {
        const QDBusMessage reply = callMenu("GetLayout", {0, -1, QStringList()});
        std::vector<Entry> children;
        entryOf(reply.arguments().value(1).value<QDBusArgument>(), &children);
        return children;
    }
    void panelOpens() { callMenu("AboutToShow", {0}); }
    void panelEvent(int id, const QString& event) {
        callMenu("Event", {id, event, QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    static inline QProcess* watcher = nullptr;
    platform::Application& app = testApplication();
    std::unique_ptr<platform::StatusItem> item = app.systemStatusBar().statusItemWithLength(-2);
    std::shared_ptr<platform::Menu> menu = app.newMenu();
    std::shared_ptr<RebuildingDelegate> delegate = std::make_shared<RebuildingDelegate>();
    MenuSignals menuSignals;
    QString service;
};

TEST_F(StatusNotifierItem, PanelReadsTheMenuWithSameIdsAndNoUpdateAfterAnUnchangedRebuild) {
    EXPECT_EQ(itemProperty("Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    EXPECT_EQ(itemProperty("Id").toString(), "Maskwell");
    EXPECT_EQ(item->button()->window(), nullptr);

    panelOpens();
    EXPECT_EQ(delegate->openings, 1);
    const std::vector<Entry> first = layout();
    ASSERT_EQ(first.size(), trayTitles.size());
    for (size_t i = 0; i < first.size(); ++i) {
        if (trayTitles[i].empty())
            EXPECT_EQ(first[i].type, "separator") << i;
        else
            EXPECT_EQ(first[i].label.toStdString(), trayTitles[i]) << i;
    }
    spinFor(200ms);
    menuSignals.layoutUpdates = menuSignals.propertyUpdates = 0;

    panelOpens();
    EXPECT_EQ(delegate->openings, 2);
    spinFor(300ms);
    EXPECT_EQ(menuSignals.layoutUpdates, 0);
    EXPECT_EQ(menuSignals.propertyUpdates, 0);
    const std::vector<Entry> second = layout();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].id, first[i].id) << i;

    delegate->titles[0] = "Resume Masking";
    panelOpens();
    spinFor(300ms);
    EXPECT_EQ(menuSignals.layoutUpdates, 0);
    EXPECT_EQ(menuSignals.propertyUpdates, 1);
    const std::vector<Entry> third = layout();
    ASSERT_EQ(third.size(), first.size());
    EXPECT_EQ(third[0].label, "Resume Masking");
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(third[i].id, first[i].id) << i;
}

TEST_F(StatusNotifierItem, PanelDrawnMenuHoldsDefaultModeTimersUntilThePanelClosesIt) {
    panelOpens();
    auto fired = std::make_shared<int>(0);
    app.mainRunLoop().addTimer(0.02, false, platform::RunLoopMode::defaultMode, [fired] { ++*fired; });
    spinFor(300ms);
    EXPECT_EQ(*fired, 0);

    panelEvent(0, "closed");
    EXPECT_TRUE(spinUntil([&] { return *fired == 1; }));
}

TEST_F(StatusNotifierItem, PanelClickOnAnEntryCallsItsSelectorOnTheMainThread) {
    panelOpens();
    const std::vector<Entry> entries = layout();
    ASSERT_EQ(entries.size(), trayTitles.size());
    panelEvent(entries[8].id, "clicked");
    panelEvent(0, "closed");
    ASSERT_TRUE(spinUntil([&] { return !delegate->target->performed.empty(); }));
    EXPECT_EQ(delegate->target->performed, std::vector<std::string>{"chooseQuit Maskwell"});
    EXPECT_TRUE(delegate->target->onMainThread);
}

TEST_F(StatusNotifierItem, ClickOnTheItemOpensTheMenu) {
    QMenu& qmenu = dynamic_cast<platform::qt::QtMenu&>(*menu).qmenu();
    // Activate is a left click, ContextMenu a right click, SecondaryActivate a middle click.
    for (const char* click : {"Activate", "ContextMenu", "SecondaryActivate"}) {
        const int before = delegate->openings;
        call("/StatusNotifierItem", "org.kde.StatusNotifierItem", click, {10, 10});
        EXPECT_TRUE(spinUntil([&] { return qmenu.isVisible(); })) << click;
        EXPECT_EQ(delegate->openings, before + 1) << click;
        menu->cancelTracking();
        EXPECT_TRUE(spinUntil([&] { return !qmenu.isVisible(); })) << click;
    }
}

}  // namespace

#include "status_notifier_test.moc"
