#!/usr/bin/env python3
"""A pointer for a headless wlroots compositor, which has no input devices
of its own: a virtual pointer (zwlr_virtual_pointer_v1) put at X,Y of an
output of WIDTH x HEIGHT, so that the compositor draws its cursor there. It
stays until this program ends (the pointer goes with its client).

    wayland-virtual-pointer.py X Y WIDTH HEIGHT

Speaks the Wayland wire protocol itself (no client library is needed):
prints "ready" once the compositor has placed the pointer."""

import os
import socket
import struct
import sys
import time

DISPLAY, REGISTRY, SYNC, SEAT, MANAGER, POINTER = 1, 2, 3, 4, 5, 6


def message(sender, opcode, payload=b""):
    return struct.pack("<II", sender, ((8 + len(payload)) << 16) | opcode) + payload


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.pending = b""

    def send(self, data):
        self.socket.sendall(data)

    def events(self):
        """Yields (object, opcode, payload) for each event, reading as needed."""
        while True:
            while len(self.pending) >= 8:
                sender, word = struct.unpack_from("<II", self.pending)
                size = word >> 16
                if len(self.pending) < size:
                    break
                payload = self.pending[8:size]
                self.pending = self.pending[size:]
                yield sender, word & 0xFFFF, payload
            chunk = self.socket.recv(65536)
            if not chunk:
                raise SystemExit("the compositor closed the connection")
            self.pending += chunk

    def roundtrip(self, callback, on_event):
        self.send(message(DISPLAY, 0, struct.pack("<I", callback)))  # wl_display.sync
        for sender, opcode, payload in self.events():
            if sender == DISPLAY and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack_from("<III", payload)
                raise SystemExit("protocol error %d: %s" % (code, payload[12 : 12 + length - 1].decode()))
            if sender == callback and opcode == 0:  # wl_callback.done
                return
            on_event(sender, opcode, payload)


def main():
    x, y, width, height = (int(value) for value in sys.argv[1:5])
    connection = Connection()
    connection.send(message(DISPLAY, 1, struct.pack("<I", REGISTRY)))  # wl_display.get_registry
    globals_ = {}

    def note_global(sender, opcode, payload):
        if sender == REGISTRY and opcode == 0:
            name, length = struct.unpack_from("<II", payload)
            interface = payload[8 : 8 + length - 1].decode()
            globals_[interface] = name

    connection.roundtrip(SYNC, note_global)
    for interface in ("wl_seat", "zwlr_virtual_pointer_manager_v1"):
        if interface not in globals_:
            raise SystemExit("the compositor has no " + interface)
    for interface, new_id in (("wl_seat", SEAT), ("zwlr_virtual_pointer_manager_v1", MANAGER)):
        connection.send(
            message(REGISTRY, 0, struct.pack("<I", globals_[interface]) + string(interface) + struct.pack("<II", 1, new_id))
        )
    # create_virtual_pointer(seat, id), then motion_absolute and frame.
    connection.send(message(MANAGER, 0, struct.pack("<II", SEAT, POINTER)))
    now = int(time.monotonic() * 1000) & 0xFFFFFFFF
    connection.send(message(POINTER, 1, struct.pack("<IIIII", now, x, y, width, height)))
    connection.send(message(POINTER, 4))
    connection.roundtrip(SYNC + 4, lambda *event: None)
    print("ready", flush=True)
    for _ in connection.events():
        pass


if __name__ == "__main__":
    main()
