"""A pointer for a headless compositor, which has no input devices: a
Wayland client of its own that makes a virtual pointer (wlroots'
zwlr_virtual_pointer_v1, KWin's fake input) and moves and clicks it. Speaks the Wayland wire
format directly: each message is the object's id, then its size and opcode,
then its arguments in 32-bit words."""

import os
import socket
import struct
import time

from harness import STEP_TIMEOUT, check

BUTTON_LEFT, BUTTON_MIDDLE = 0x110, 0x112  # BTN_LEFT and BTN_MIDDLE of linux/input-event-codes.h
PRESSED, RELEASED = 1, 0

DISPLAY_ID, REGISTRY_ID = 1, 2
# Requests by opcode.
GET_REGISTRY, SYNC = 1, 0
BIND = 0
CREATE_VIRTUAL_POINTER = 0
MOTION_ABSOLUTE, BUTTON, FRAME = 1, 2, 4
# Events by opcode.
DISPLAY_ERROR = 0
GLOBAL = 0
DONE = 0


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class WaylandClient:
    """A connection of our own to the compositor, with its globals."""

    def __init__(self, socket_path, size):
        self.size = size
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.connect(socket_path)
        self._buffer = b""
        self._next_id = REGISTRY_ID
        self._send(DISPLAY_ID, GET_REGISTRY, struct.pack("<I", self._new_id()))
        self.globals = self._roundtrip()

    def close(self):
        self._socket.close()

    def _new_id(self):
        new = self._next_id
        self._next_id += 1
        return new

    def _send(self, object_id, opcode, arguments=b""):
        self._socket.sendall(struct.pack("<II", object_id, (8 + len(arguments)) << 16 | opcode) + arguments)

    def _bind(self, name, version, interface, wanted=1):
        new = self._new_id()
        self._send(REGISTRY_ID, BIND,
                   struct.pack("<I", name) + _string(interface) + struct.pack("<II", min(version, wanted), new))
        return new

    def _roundtrip(self):
        """Waits until the compositor has handled everything sent; returns the globals it announced."""
        callback = self._new_id()
        self._send(DISPLAY_ID, SYNC, struct.pack("<I", callback))
        globals_ = {}
        self._socket.settimeout(STEP_TIMEOUT)
        while True:
            while len(self._buffer) < 8:
                chunk = self._socket.recv(65536)
                check(chunk, "the compositor closed the pointer's connection")
                self._buffer += chunk
            object_id, word = struct.unpack("<II", self._buffer[:8])
            size, opcode = word >> 16, word & 0xFFFF
            while len(self._buffer) < size:
                chunk = self._socket.recv(65536)
                check(chunk, "the compositor closed the pointer's connection")
                self._buffer += chunk
            body, self._buffer = self._buffer[8:size], self._buffer[size:]
            if object_id == DISPLAY_ID and opcode == DISPLAY_ERROR:
                raise AssertionError(f"the compositor refused the pointer: {body!r}")
            if object_id == REGISTRY_ID and opcode == GLOBAL:
                name, length = struct.unpack("<II", body[:8])
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack("<I", body[8 + length + (-length % 4):][:4])[0]
                globals_[interface] = (name, version)
            if object_id == callback and opcode == DONE:
                return globals_

    def move(self, point, steps=8):
        """In steps, as a hand moves it: toolkits take a single jump for no move at all."""
        start = getattr(self, "_at", point)
        for step in range(1, steps + 1):
            x = start[0] + (point[0] - start[0]) * step // steps
            y = start[1] + (point[1] - start[1]) * step // steps
            self._motion(x, y)
            self._roundtrip()
            time.sleep(0.01)
        self._at = point

    def click(self, point, button=BUTTON_LEFT):
        self.move(point)
        for state in (PRESSED, RELEASED):
            self._button(button, state)
            self._roundtrip()
            time.sleep(0.05)


class VirtualPointer(WaylandClient):
    """wlroots' virtual pointer (zwlr_virtual_pointer_v1)."""

    def __init__(self, socket_path, size):
        super().__init__(socket_path, size)
        manager = self.globals.get("zwlr_virtual_pointer_manager_v1")
        check(manager, f"the compositor offers no virtual pointer: {sorted(self.globals)}")
        manager_id = self._bind(*manager, "zwlr_virtual_pointer_manager_v1")
        seat_id = self._bind(*self.globals["wl_seat"], "wl_seat")
        self._pointer = self._new_id()
        self._send(manager_id, CREATE_VIRTUAL_POINTER, struct.pack("<II", seat_id, self._pointer))
        self._roundtrip()

    def _now(self):
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def _motion(self, x, y):
        width, height = self.size
        self._send(self._pointer, MOTION_ABSOLUTE, struct.pack("<IIIII", self._now(), x, y, width, height))
        self._send(self._pointer, FRAME)

    def _button(self, button, state):
        self._send(self._pointer, BUTTON, struct.pack("<III", self._now(), button, state))
        self._send(self._pointer, FRAME)


# KWin's org_kde_kwin_fake_input, by opcode.
AUTHENTICATE, FAKE_BUTTON, FAKE_MOTION_ABSOLUTE, FAKE_KEY = 0, 2, 9, 10
KEY_ESC, KEY_ENTER, KEY_DOWN = 1, 28, 108  # linux/input-event-codes.h


class FakeInput(WaylandClient):
    """KWin's fake input, a pointer and keys at once; KWin lets any client
    use it when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1."""

    def __init__(self, socket_path, size):
        super().__init__(socket_path, size)
        fake = self.globals.get("org_kde_kwin_fake_input")
        check(fake and fake[1] >= 4, f"KWin offers no fake input of version 4: {fake}")
        self._fake = self._bind(*fake, "org_kde_kwin_fake_input", 4)
        self._send(self._fake, AUTHENTICATE, _string("maskwell-e2e") + _string("end-to-end test"))
        self._roundtrip()

    def _motion(self, x, y):
        self._send(self._fake, FAKE_MOTION_ABSOLUTE, struct.pack("<ii", x * 256, y * 256))

    def _button(self, button, state):
        self._send(self._fake, FAKE_BUTTON, struct.pack("<II", button, state))

    def key(self, code):
        for state in (PRESSED, RELEASED):
            self._send(self._fake, FAKE_KEY, struct.pack("<II", code, state))
            self._roundtrip()
            time.sleep(0.05)


if __name__ == "__main__":
    # KWin gives fake input only to a client whose executable a desktop file
    # names: the test runs this, as the desktop's user, and sends it one
    # command a line ("move X Y", "click X Y BUTTON", "key CODE").
    import sys
    device = FakeInput(sys.argv[1], (int(sys.argv[2]), int(sys.argv[3])))
    for line in sys.stdin:
        word, *numbers = line.split()
        values = [int(number) for number in numbers]
        if word == "move":
            device.move(tuple(values))
        elif word == "click":
            device.click(tuple(values[:2]), values[2])
        elif word == "key":
            device.key(values[0])
        print("done", flush=True)
