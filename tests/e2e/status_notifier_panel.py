"""Our StatusNotifierWatcher and host on the test's session bus, driven as a
panel drives them, and what a panel reads of the tray's menu."""

import subprocess

from expected_menu import SEPARATOR
from harness import START_TIMEOUT, STEP_TIMEOUT, Failure, LineLog, check, parse_json

MENU_CHANGES = ("LayoutUpdated", "ItemsPropertiesUpdated")


class Panel:
    """Our StatusNotifierWatcher and host, and the tray's item once it registers."""

    def __init__(self, session, binary, *options):
        self.process = session.start("panel", [binary, *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.log = LineLog(self.process.stdout, session.artifact("panel.log"), parse=parse_json)
        _, self.ready_moment, ready = self.log.wait_for(lambda event: event["kind"] in ("ready", "failed"),
                                                        START_TIMEOUT, "the panel to take the watcher's name")
        check(ready["kind"] == "ready", f"the panel could not start: {ready}")
        self._tag = 0
        self.item = None
        self.menu = None

    def request(self, *words):
        self._tag += 1
        tag = str(self._tag)
        self.process.stdin.write((" ".join([tag, *map(str, words)]) + "\n").encode())
        self.process.stdin.flush()
        _, _, reply = self.log.wait_for(lambda event: event["kind"] == "reply" and event["tag"] == tag,
                                        STEP_TIMEOUT, f"the tray to answer {words[0]}")
        if "error" in reply:
            raise Failure(f"{' '.join(map(str, words))}: {reply['error']}")
        return reply["value"]

    def wait_item(self, timeout=START_TIMEOUT):
        """The tray's registration: the item and the moment it came."""
        _, moment, item = self.log.wait_for(lambda event: event["kind"] == "item-registered", timeout,
                                            "the tray to register its item with the watcher")
        self.item = (item["service"], item["path"])
        return item, moment

    def stop(self, crash=False):
        """Gone from the bus: a panel that quits, or one that crashes."""
        if crash:
            self.process.kill()
        else:
            self.process.stdin.close()
        self.process.wait(STEP_TIMEOUT)

    def item_properties(self):
        return self.request("item-properties", *self.item)[0]

    def layout(self):
        """The menu as the panel would draw it: [(id, properties)] of the top level."""
        _, (_, _, children) = self.request("get-layout", self.item[0], self.menu)
        return [(child[0], child[1]) for child in children]

    def menu_event(self, entry_id, name):
        self.request("event", self.item[0], self.menu, entry_id, name)

    def menu_changes_since(self, mark):
        return [event for event in self.log.since(mark)
                if event["kind"] == "signal" and event["member"] in MENU_CHANGES]


def titles_of(layout):
    return [SEPARATOR if properties.get("type") == "separator" else properties.get("label")
            for _, properties in layout]


def check_layout(layout, expected):
    titles = titles_of(layout)
    check(titles == expected, f"the panel reads the menu {titles}, not {expected}")
    for (entry_id, properties), title in zip(layout, expected):
        # Nothing but a plain, enabled entry: no check mark, shortcut, icon or submenu.
        extra = set(properties) - {"label", "enabled", "visible", "type"}
        check(not extra, f"entry {title!r} has {sorted(extra)}")
        check(properties.get("visible", True), f"entry {title!r} is hidden")
        if title is not SEPARATOR:
            check(properties.get("enabled", True), f"entry {title!r} is disabled")
            check(properties.get("type", "standard") == "standard", f"entry {title!r} is of type {properties.get('type')}")
