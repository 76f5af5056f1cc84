// With a StatusNotifierWatcher and its host on the bus, the item and its menu
// are exported over D-Bus and no XEmbed icon is shown. A panel reading the
// menu gets menuWillOpen run first, sees the same ids and no update after a
// rebuild that changed nothing, and a click on the item opens the menu as on
// any panel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>

#include "menu_fixtures.h"
#include "platform/application.h"
#include "platform/qt/qt_image.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_status_item.h"
#include "platform/qt/sni/dbus_tray_types.h"
#include "qt_test_application.h"
#include "support/menu_titles.h"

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

const std::vector<std::string> trayTitles =
    support::titles::nine(support::titles::pauseMasking, support::titles::startProbe, "");

class StatusNotifierItem : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // After the application, whose event loop reads the watcher's output.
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
        item->button()->setImage(std::make_unique<platform::qt::QtImage>(iconPixels, platform::Size{22, 22}));
        item->button()->setToolTip("Maskwell");
        ASSERT_TRUE(spinUntil([] { return watcher->canReadLine(); }));
        service = QString::fromUtf8(watcher->readLine().trimmed());
        menuPath = itemProperty("Menu").value<QDBusObjectPath>().path();
        auto* counter = &menuSignals;
        ASSERT_TRUE(bus().connect(service, menuPath, "com.canonical.dbusmenu", "LayoutUpdated", counter,
                                  SLOT(layoutUpdated())));
        ASSERT_TRUE(bus().connect(service, menuPath, "com.canonical.dbusmenu", "ItemsPropertiesUpdated", counter,
                                  SLOT(itemsPropertiesUpdated())));
    }

    // Every pixel another colour, so that a pixmap sent in the wrong byte order cannot pass; a
    // clear column for the alpha. Nothing half transparent, which premultiplying would round.
    static QImage distinctPixels() {
        QImage image(22, 22, QImage::Format_ARGB32);
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                image.setPixel(x, y, x == 0 ? qRgba(0, 0, 0, 0) : qRgb(x * 11, y * 11, 255 - x * 5));
        return image;
    }

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    // The tray answers on this very thread, so the wait serves the event loop.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = bus().call(message, QDBus::BlockWithGui);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments) {
        return call(menuPath, "com.canonical.dbusmenu", method, arguments);
    }
    platform::qt::MenuItemPropertiesList labelsOf(const QList<int>& ids) {
        platform::qt::MenuItemPropertiesList found;
        callMenu("GetGroupProperties", {QVariant::fromValue(ids), QStringList{"label"}})
                .arguments()
                .value(0)
                .value<QDBusArgument>() >>
            found;
        return found;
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
    const QImage iconPixels = distinctPixels();
    platform::Application& app = testApplication();
    std::unique_ptr<platform::StatusItem> item = app.systemStatusBar().statusItemWithLength(-2);
    std::shared_ptr<platform::Menu> menu = app.newMenu();
    std::shared_ptr<RebuildingDelegate> delegate = std::make_shared<RebuildingDelegate>();
    MenuSignals menuSignals;
    QString service;
    QString menuPath;
};

// A pixmap as a panel decodes it: rows of ARGB pixels, each in network byte order.
QImage imageOf(const platform::qt::IconPixmap& pixmap) {
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto* bytes = reinterpret_cast<const uchar*>(pixmap.bytes.constData());
    for (int y = 0; y < pixmap.height; ++y)
        for (int x = 0; x < pixmap.width; ++x) {
            const uchar* argb = bytes + (y * pixmap.width + x) * 4;
            image.setPixel(x, y, qRgba(argb[1], argb[2], argb[3], argb[0]));
        }
    return image;
}

TEST_F(StatusNotifierItem, ShowsOnlyThereWithItsToolTipAndIconPixels) {
    EXPECT_EQ(itemProperty("Id").toString(), "Maskwell");
    EXPECT_EQ(itemProperty("Status").toString(), "Active");
    EXPECT_EQ(itemProperty("ToolTip").value<QDBusArgument>().currentSignature(), "(sa(iiay)ss)");
    platform::qt::ToolTip toolTip;
    itemProperty("ToolTip").value<QDBusArgument>() >> toolTip;
    EXPECT_EQ(toolTip.title, "Maskwell");
    // Hosted: no XEmbed icon beside it, so a desktop with both kinds of panel shows one.
    auto& qtItem = dynamic_cast<platform::qt::QtStatusItem&>(*item);
    EXPECT_TRUE(qtItem.hostedByPanel());
    EXPECT_TRUE(qtItem.iconGeometry().isEmpty());
    EXPECT_EQ(item->button()->window(), nullptr);

    platform::qt::IconPixmapList pixmaps;
    itemProperty("IconPixmap").value<QDBusArgument>() >> pixmaps;
    bool sawOwnSize = false;
    for (const platform::qt::IconPixmap& pixmap : pixmaps) {
        ASSERT_EQ(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        if (pixmap.width != 22 || pixmap.height != 22) continue;
        sawOwnSize = true;
        EXPECT_EQ(imageOf(pixmap), iconPixels.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_TRUE(sawOwnSize);
}

// The file a panel's icon loader finds for that size in the item's theme folder.
QImage themedIconAt(const QString& themePath, const QString& name, int side) {
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps/").arg(themePath).arg(side);
    return QImage(folder + name + ".png").convertToFormat(QImage::Format_ARGB32);
}

// Where no panel asks for the item's icon (an XEmbed host, no watcher), the
// pixmaps are neither drawn nor written: the folder comes with the first ask.
TEST_F(StatusNotifierItem, WritesItsThemedIconOnlyOnceAPanelAsks) {
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QStringList ours{QStringLiteral("maskwell-tray-*")};
    EXPECT_TRUE(runtime.entryList(ours, QDir::Dirs).isEmpty()) << "written with no panel asking";
    const QString folder = itemProperty("IconThemePath").toString();
    EXPECT_EQ(runtime.entryList(ours, QDir::Dirs), QStringList{QFileInfo(folder).fileName()});
}

// Panels that draw a themed icon at their own size (xapp's watcher, KDE, GNOME's extension) get
// the item's pixmaps once more as files: the same pixels at each size, so the drawn shield is
// drawn for that size and a product's icon file still wins; in a private folder of the user's
// runtime directory that goes with the item.
TEST_F(StatusNotifierItem, OffersItsPixmapsAgainAsAThemedIconInAPrivateFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    const platform::Drawing drawing = [](platform::Canvas& canvas) {
        canvas.setFill({0.35, 0.86, 0.92, 1.0});
        canvas.bezierPathWithRoundedRect({{2, 2}, {14, 9}}, 3, 3)->fill();
    };
    const QIcon drawnIcon = platform::qt::QtImage::drawn({18, 18}, drawing, 1.0)->icon();
    struct Case {
        const char* name;
        std::unique_ptr<platform::Image> image;
        // The drawing at each size; else the file's own pixels, never scaled up.
        bool drawn;
    };
    Case cases[] = {
        {"the product's icon file", std::make_unique<platform::qt::QtImage>(iconPixels, platform::Size{22, 22}), false},
        {"the drawn shield", platform::qt::QtImage::drawn({18, 18}, drawing, 1.0), true},
    };
    {
        // A runtime directory that others may write into gets nothing: the pixmaps alone.
        QTemporaryDir shared;
        ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
        // The folder is written when a panel first asks for the icon.
        item->button()->setImage(platform::qt::QtImage::drawn({18, 18}, drawing, 1.0));
        EXPECT_EQ(itemProperty("IconName").toString(), "");
        EXPECT_EQ(itemProperty("IconThemePath").toString(), "");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_TRUE(QDir(shared.path()).isEmpty());
    }
    QStringList folders;
    for (auto& [name, image, drawn] : cases) {
        SCOPED_TRACE(name);
        item->button()->setImage(std::move(image));
        const QString folder = itemProperty("IconThemePath").toString();
        const QString iconName = itemProperty("IconName").toString();
        ASSERT_FALSE(iconName.isEmpty());
        ASSERT_TRUE(folder.startsWith(runtime + "/")) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions())
            << "open to others";
        folders.append(folder);
        platform::qt::IconPixmapList pixmaps;
        itemProperty("IconPixmap").value<QDBusArgument>() >> pixmaps;
        ASSERT_FALSE(pixmaps.isEmpty());
        QFile index(folder + "/hicolor/index.theme");
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        const QString listed =
            QString::fromUtf8(index.readAll()).section(QStringLiteral("Directories="), 1, 1).section('\n', 0, 0);
        for (const platform::qt::IconPixmap& pixmap : pixmaps) {
            SCOPED_TRACE(pixmap.width);
            const QImage shown = themedIconAt(folder, iconName, pixmap.width);
            EXPECT_EQ(shown, imageOf(pixmap));
            EXPECT_TRUE(listed.split(',').contains(QStringLiteral("%1x%1/apps").arg(pixmap.width)))
                << listed.toStdString();
            // The same pixels where a loader looks for half the size at two pixels a point.
            if (pixmap.width % 2 == 0 && pixmap.width >= 32)
                EXPECT_EQ(QImage(QStringLiteral("%1/hicolor/%2x%2@2/apps/%3.png")
                                     .arg(folder)
                                     .arg(pixmap.width / 2)
                                     .arg(iconName))
                              .convertToFormat(QImage::Format_ARGB32),
                          imageOf(pixmap));
            if (drawn)
                EXPECT_EQ(shown, drawnIcon.pixmap(QSize(pixmap.width, pixmap.width), 1.0)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32));
            else
                EXPECT_LE(pixmap.width, iconPixels.width());
            if (!drawn && pixmap.width == iconPixels.width()) {
                EXPECT_EQ(shown, iconPixels);
            }
        }
    }
    // A new icon, a new folder: a panel may keep what it read from a path.
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_FALSE(QFileInfo::exists(folders[0]));
    item.reset();
    EXPECT_FALSE(QFileInfo::exists(folders[1]));
}

// Each entry as the panel reads it: a separator where the title is empty.
void expectShown(const std::vector<Entry>& shown, const std::vector<std::string>& titles) {
    ASSERT_EQ(shown.size(), titles.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (titles[i].empty())
            EXPECT_EQ(shown[i].type, "separator") << i;
        else
            EXPECT_EQ(shown[i].label.toStdString(), titles[i]) << i;
    }
}

TEST_F(StatusNotifierItem, PanelReadsTheMenuWithSameIdsAndNoUpdateAfterAnUnchangedRebuild) {
    panelOpens();
    EXPECT_EQ(delegate->openings, 1);
    const std::vector<Entry> first = layout();
    expectShown(first, trayTitles);
    spinFor(200ms);
    menuSignals.layoutUpdates = menuSignals.propertyUpdates = 0;

    // Each rebuild keeps every id; the updates are counted from the first read.
    struct Rebuild {
        const char* name;
        std::optional<size_t> changed;  // the row given a new title before the panel reads again
        const char* title;
        int layoutUpdates;
        int propertyUpdates;
    };
    const Rebuild rebuilds[] = {
        {.name = "unchanged", .changed = std::nullopt, .title = "", .layoutUpdates = 0, .propertyUpdates = 0},
        {.name = "titleChanged",
         .changed = 0,
         .title = support::titles::resumeMasking,
         .layoutUpdates = 0,
         .propertyUpdates = 1},
        // A separator become an entry is a new layout, not a property.
        {.name = "separatorBecameEntry", .changed = 3, .title = "Inserted", .layoutUpdates = 1, .propertyUpdates = 1},
    };
    int openings = 1;
    for (const auto& rebuild : rebuilds) {
        SCOPED_TRACE(rebuild.name);
        if (rebuild.changed) delegate->titles[*rebuild.changed] = rebuild.title;
        panelOpens();
        EXPECT_EQ(delegate->openings, ++openings);
        spinFor(300ms);
        EXPECT_EQ(menuSignals.layoutUpdates, rebuild.layoutUpdates);
        EXPECT_EQ(menuSignals.propertyUpdates, rebuild.propertyUpdates);
        const std::vector<Entry> read = layout();
        expectShown(read, delegate->titles);
        ASSERT_EQ(read.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(read[i].id, first[i].id) << i;
    }
}

TEST_F(StatusNotifierItem, PanelDrawnMenuHoldsDefaultModeTimersUntilThePanelClosesIt) {
    // How the panel opens the menu, and how it ends: the close, or a choice that closes it.
    struct Case {
        const char* opening;
        int endingEntry;
        const char* ending;
    };
    for (const Case& c :
         {Case{"AboutToShow", 0, "closed"}, Case{"opened", 0, "closed"}, Case{"AboutToShow", 2, "clicked"}}) {
        const int before = delegate->openings;
        if (c.opening == std::string("AboutToShow"))
            panelOpens();
        else
            panelEvent(0, c.opening);
        EXPECT_EQ(delegate->openings, before + 1) << c.opening;
        auto fired = std::make_shared<int>(0);
        app.mainRunLoop().addTimer(0.02, false, platform::RunLoopMode::defaultMode, [fired] { ++*fired; });
        spinFor(300ms);
        EXPECT_EQ(*fired, 0) << c.opening << " " << c.ending;

        panelEvent(c.endingEntry, c.ending);
        EXPECT_TRUE(spinUntil([&] { return *fired == 1; })) << c.opening << " " << c.ending;
    }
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

TEST_F(StatusNotifierItem, PanelsAskingForManyEntriesAtOnceAreAnsweredAlike) {
    const platform::qt::MenuItemPropertiesList found = labelsOf({1, 4, 99});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, 1);
    EXPECT_EQ(found[0].properties, (QVariantMap{{"label", "Pause Masking"}}));
    EXPECT_EQ(found[1].id, 4);
    EXPECT_TRUE(found[1].properties.isEmpty());

    const QDBusMessage label = callMenu("GetProperty", {9, QStringLiteral("label")});
    EXPECT_EQ(label.arguments().value(0).value<QDBusVariant>().variant().toString(), "Quit Maskwell");
    QDBusMessage missing = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetProperty");
    missing.setArguments({99, QStringLiteral("label")});
    EXPECT_EQ(bus().call(missing, QDBus::BlockWithGui).type(), QDBusMessage::ErrorMessage);

    const int before = delegate->openings;
    const QDBusMessage shown = callMenu("AboutToShowGroup", {QVariant::fromValue(QList<int>{0, 99})});
    EXPECT_EQ(delegate->openings, before + 1);
    EXPECT_EQ(qdbus_cast<QList<int>>(shown.arguments().value(1)), QList<int>{99});

    const platform::qt::MenuEventList events{{9, "clicked", QDBusVariant(0), 0}, {99, "clicked", QDBusVariant(0), 0}};
    const QDBusMessage handled = callMenu("EventGroup", {QVariant::fromValue(events)});
    EXPECT_EQ(qdbus_cast<QList<int>>(handled.arguments().value(0)), QList<int>{99});
    ASSERT_TRUE(spinUntil([&] { return !delegate->target->performed.empty(); }));
    EXPECT_EQ(delegate->target->performed, std::vector<std::string>{"chooseQuit Maskwell"});
}

TEST_F(StatusNotifierItem, OneCallOpensOnceAndChoosesOnceHoweverOftenItRepeatsAnId) {
    const int before = delegate->openings;
    callMenu("AboutToShowGroup", {QVariant::fromValue(QList<int>(10000, 0))});
    EXPECT_EQ(delegate->openings, before + 1);
    panelEvent(0, "closed");

    QList<int> ids(10000, 1);
    ids << 99 << 4 << 1 << 4;
    const platform::qt::MenuItemPropertiesList found = labelsOf(ids);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, 1);
    EXPECT_EQ(found[1].id, 4);

    platform::qt::MenuEventList events;
    for (int i = 0; i < 1000; ++i) {
        events.append({2, "clicked", QDBusVariant(0), 0});
        events.append({0, "opened", QDBusVariant(0), 0});
    }
    const int opened = delegate->openings;
    callMenu("EventGroup", {QVariant::fromValue(events)});
    EXPECT_LE(delegate->openings, opened + 1);
    spinFor(200ms);
    EXPECT_EQ(delegate->target->performed, std::vector<std::string>{"chooseSettings…"});
}

TEST_F(StatusNotifierItem, PanelOpeningsInABurstShareARebuildButNotAcrossAChoice) {
    constexpr int burst = 200;
    const int before = delegate->openings;
    std::vector<QDBusPendingCall> pending;
    pending.reserve(burst);
    QDBusMessage opening = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "AboutToShow");
    opening.setArguments({0});
    for (int i = 0; i < burst; ++i) pending.push_back(bus().asyncCall(opening));
    ASSERT_TRUE(
        spinUntil([&] { return std::all_of(pending.begin(), pending.end(), [](auto& p) { return p.isFinished(); }); }));
    for (const QDBusPendingCall& call : pending) EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    EXPECT_GE(delegate->openings, before + 1);
    EXPECT_LT(delegate->openings, before + burst / 10);

    // A chosen entry may change what the menu shows: the next opening rebuilds, however soon.
    const int chosen = delegate->openings;
    panelEvent(2, "clicked");
    panelOpens();
    EXPECT_EQ(delegate->openings, chosen + 1);
    panelEvent(0, "closed");
    // And one that comes later than a person could open it again rebuilds as ever.
    spinFor(200ms);
    panelOpens();
    EXPECT_EQ(delegate->openings, chosen + 2);
}

TEST_F(StatusNotifierItem, ClickOnTheItemOpensTheMenu) {
    QMenu& qmenu = dynamic_cast<platform::qt::QtMenu&>(*menu).qmenu();
    // Activate is a left click, ContextMenu a right click, SecondaryActivate a middle click;
    // a panel's keyboard activation tells no position.
    struct Click {
        const char* method;
        int x, y;
    };
    for (const auto& [click, x, y] : {Click{"Activate", 10, 10}, Click{"ContextMenu", 10, 10},
                                      Click{"SecondaryActivate", 10, 10}, Click{"Activate", 0, 0}}) {
        const int before = delegate->openings;
        call("/StatusNotifierItem", "org.kde.StatusNotifierItem", click, {x, y});
        EXPECT_TRUE(spinUntil([&] { return qmenu.isVisible(); })) << click;
        EXPECT_EQ(delegate->openings, before + 1) << click;
        menu->cancelTracking();
        EXPECT_TRUE(spinUntil([&] { return !qmenu.isVisible(); })) << click;
    }
}

// Another part of the process holds the item's object path on the process's
// connection: the item offers the panel nothing, the icon of a desktop without
// such panels stands in (Qt may hand that one to the panel itself, from a
// connection of its own), and the path stays the holder's.
class StatusNotifierItemNotExported : public StatusNotifierItem {
protected:
    void SetUp() override { ASSERT_NE(watcher, nullptr); }
};

TEST_F(StatusNotifierItemNotExported, ShowsTheFallbackIconAndOffersThePanelNothing) {
    QObject holder;
    ASSERT_TRUE(bus().registerObject("/StatusNotifierItem", &holder));
    item->setMenu(menu);
    item->setVisible(true);
    auto& qtItem = dynamic_cast<platform::qt::QtStatusItem&>(*item);
    EXPECT_FALSE(qtItem.hostedByPanel());
    EXPECT_TRUE(qtItem.trayIcon().isVisible());
    spinFor(300ms);
    const QString ownName = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    while (watcher->canReadLine()) {
        const QString registered = QString::fromUtf8(watcher->readLine().trimmed());
        EXPECT_FALSE(registered.startsWith(ownName) || registered == bus().baseService()) << registered.toStdString();
    }
    item.reset();
    EXPECT_EQ(bus().objectRegisteredAt("/StatusNotifierItem"), &holder);
    bus().unregisterObject("/StatusNotifierItem");
}

}  // namespace

#include "status_notifier_test.moc"
