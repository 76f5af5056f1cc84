/*
 * Serves a PanelMenu's entries over D-Bus and hands the panel's events back to it. Queries read
 * the shown entries at the time of the call, and an incoming id passes knows before it is used as
 * an index. Events go through kindOf and handle, while the about-to-show calls ask the menu to
 * prepare itself. Changes come the other way: the menu calls shownChanged with its former entries,
 * which sends either new labels or a new layout revision.
 */
#include "platform/qt/sni/dbus_menu.h"

#include <array>

namespace platform::qt {
namespace {

// Entries start at 1, so a table with one slot more than there are entries can be indexed by id
// directly, with slot 0 for the root.
constexpr int rootId = 0;

// A dbusmenu label marks its mnemonic with '_'; the title shows as given.
QString labelOf(const MenuItem& item) {
    // "Save_As" goes out as "Save__As", which a panel draws with one underscore and no mnemonic.
    return QString::fromUtf8(item.title().data(), qsizetype(item.title().size())).replace(u'_', QStringLiteral("__"));
}

QVariantMap only(QVariantMap properties, const QStringList& names) {
    // An empty list of names asks for everything, not for nothing.
    if (names.isEmpty()) return properties;
    for (auto it = properties.begin(); it != properties.end();)
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    return properties;
}

}  // namespace

DBusMenu::DBusMenu(PanelMenu& menu) : menu_(menu) {
    registerDBusTrayTypes();
    menu_.setOnShownChanged([this](const std::vector<MenuItem>& before) { shownChanged(before); });
}

// The callback holds this object's address, so it must be gone before the object is. The menu has
// to outlive this object for that.
DBusMenu::~DBusMenu() { menu_.setOnShownChanged({}); }

// With three entries, ids 0 to 3 are known. The sign is tested before the cast, which would turn a
// negative id into a huge number.
bool DBusMenu::knows(int id) const { return id == rootId || (id > 0 && size_t(id) <= menu_.shown().size()); }

// The id must be known: 3 reads shown()[2] with no further check.
QVariantMap DBusMenu::propertiesOf(int id, const QStringList& names) const {
    QVariantMap properties;
    if (id == rootId) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else {
        const MenuItem& item = menu_.shown()[size_t(id - 1)];
        if (item.isSeparator())
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        else
            properties.insert(QStringLiteral("label"), labelOf(item));
    }
    return only(properties, names);
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MenuLayout& layout) {
    if (!knows(parentId)) {
        // The error takes the place of the normal reply, so the revision returned after it reaches
        // no one.
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no entry with id %1").arg(parentId));
        return revision_;
    }
    layout = {parentId, propertiesOf(parentId, propertyNames), {}};
    // The menu is one level deep, so a depth of 1, 5 or -1 gives the same answer. Depth 0 gives
    // the root alone, and an entry asked for as parent has no children.
    if (parentId == rootId && recursionDepth != 0) {
        for (size_t i = 0; i < menu_.shown().size(); ++i) {
            const int id = int(i) + 1;
            layout.children.append(QVariant::fromValue(MenuLayout{id, propertiesOf(id, propertyNames), {}}));
        }
    }
    return revision_;
}

MenuItemPropertiesList DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    // Each entry once, however often it is asked for: the answer is as big as the menu at most.
    std::vector<bool> answered(menu_.shown().size() + 1);
    MenuItemPropertiesList found;
    for (const int id : ids) {
        // With three entries, asking for 2, 2 and 9 yields one answer, for 2; an unknown id is
        // passed over without an error.
        if (!knows(id) || answered[size_t(id)]) continue;
        answered[size_t(id)] = true;
        found.append({id, propertiesOf(id, propertyNames)});
    }
    return found;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
    // An unknown id gives an empty map, so it ends in the same error as a property the entry
    // lacks.
    const QVariantMap properties = knows(id) ? propertiesOf(id, {name}) : QVariantMap();
    if (!properties.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("entry %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(properties.value(name));
}

DBusMenu::EventKind DBusMenu::kindOf(int id, const QString& eventId) {
    if (id == rootId && eventId == QLatin1String("opened")) return EventKind::opened;
    if (id == rootId && eventId == QLatin1String("closed")) return EventKind::closed;
    if (id != rootId && eventId == QLatin1String("clicked")) return EventKind::clicked;
    return EventKind::other;
}

void DBusMenu::handle(int id, EventKind kind) {
    switch (kind) {
    case EventKind::opened: menu_.panelOpened(); break;
    case EventKind::closed: menu_.panelClosed(); break;
    // kindOf yields clicked only for ids other than the root's, so for a known id the subtraction
    // cannot wrap below zero.
    case EventKind::clicked: menu_.panelChose(size_t(id - 1)); break;
    case EventKind::other: break;
    }
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!knows(id)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no entry with id %1").arg(id));
        return;
    }
    handle(id, kindOf(id, eventId));
}

QList<int> DBusMenu::EventGroup(const MenuEventList& events) {
    // An event repeated within one group is one event: one group is one click at most per entry.
    std::vector<std::array<bool, eventKinds>> seen(menu_.shown().size() + 1);
    QList<int> idErrors;
    for (const MenuEvent& event : events) {
        if (!knows(event.id)) {
            // Unknown ids are collected instead of failing the call, so the other events in the
            // group still run.
            idErrors.append(event.id);
            continue;
        }
        const EventKind kind = kindOf(event.id, event.eventId);
        // Marked per entry and kind: opened and closed for the root both pass, while a second
        // clicked for entry 2 is dropped.
        bool& done = seen[size_t(event.id)][size_t(kind)];
        if (done) continue;
        done = true;
        handle(event.id, kind);
    }
    return idErrors;
}

bool DBusMenu::AboutToShow(int id) {
    // The rebuild's changes have gone out as signals before this answer.
    if (id == rootId) menu_.panelWillShow();
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    bool root = false;
    for (const int id : ids) {
        if (!knows(id))
            idErrors.append(id);
        else if (id == rootId)
            root = true;
    }
    // One call is one opening, however often it names the root.
    if (root) menu_.panelWillShow();
    return {};
}

void DBusMenu::shownChanged(const std::vector<MenuItem>& before) {
    const std::vector<MenuItem>& now = menu_.shown();
    // Lengths are compared too, so an added entry counts as a new shape, and past this test
    // before[i] exists for every i in now. "Start" turning into "Stop" keeps the shape.
    const bool sameShape =
        std::equal(before.begin(), before.end(), now.begin(), now.end(),
                   [](const MenuItem& a, const MenuItem& b) { return a.isSeparator() == b.isSeparator(); });
    if (!sameShape) {
        // Raised before the signal, so the number sent, 2 after the first change, is the one
        // GetLayout returns from then on.
        ++revision_;
        Q_EMIT LayoutUpdated(revision_, rootId);
        return;
    }
    MenuItemPropertiesList changed;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i].isSeparator() || now[i].title() == before[i].title()) continue;
        const int id = int(i) + 1;
        changed.append({id, propertiesOf(id, {QStringLiteral("label")})});
    }
    if (!changed.isEmpty()) Q_EMIT ItemsPropertiesUpdated(changed, {});
}

}  // namespace platform::qt
