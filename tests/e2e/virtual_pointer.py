"""A pointer for a headless wlroots compositor, which has no input devices:
a Wayland client of its own that makes a virtual pointer
(zwlr_virtual_pointer_v1) and moves and clicks it. Speaks the Wayland wire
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


class VirtualPointer:
    def __init__(self, socket_path, size):
        self.size = size
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.connect(socket_path)
        self._buffer = b""
        self._next_id = REGISTRY_ID
        self._send(DISPLAY_ID, GET_REGISTRY, struct.pack("<I", self._new_id()))
        globals_ = self._roundtrip()
        manager = globals_.get("zwlr_virtual_pointer_manager_v1")
        check(manager, f"the compositor offers no virtual pointer: {sorted(globals_)}")
        manager_id = self._bind(*manager, "zwlr_virtual_pointer_manager_v1")
        seat_id = self._bind(*globals_["wl_seat"], "wl_seat")
        self._pointer = self._new_id()
        self._send(manager_id, CREATE_VIRTUAL_POINTER, struct.pack("<II", seat_id, self._pointer))
        self._roundtrip()

    def close(self):
        self._socket.close()

    def _new_id(self):
        new = self._next_id
        self._next_id += 1
        return new

    def _send(self, object_id, opcode, arguments=b""):
        self._socket.sendall(struct.pack("<II", object_id, (8 + len(arguments)) << 16 | opcode) + arguments)

    def _bind(self, name, version, interface):
        new = self._new_id()
        self._send(REGISTRY_ID, BIND, struct.pack("<I", name) + _string(interface) + struct.pack("<II", 1, new))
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

    def _now(self):
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, point, steps=8):
        """In steps, as a hand moves it: toolkits take a single jump for no move at all."""
        width, height = self.size
        start = getattr(self, "_at", point)
        for step in range(1, steps + 1):
            x = start[0] + (point[0] - start[0]) * step // steps
            y = start[1] + (point[1] - start[1]) * step // steps
            self._send(self._pointer, MOTION_ABSOLUTE, struct.pack("<IIIII", self._now(), x, y, width, height))
            self._send(self._pointer, FRAME)
            self._roundtrip()
            time.sleep(0.01)
        self._at = point

    def click(self, point, button=BUTTON_LEFT):
        self.move(point)
        for state in (PRESSED, RELEASED):
            self._send(self._pointer, BUTTON, struct.pack("<III", self._now(), button, state))
            self._send(self._pointer, FRAME)
            self._roundtrip()
            time.sleep(0.05)
