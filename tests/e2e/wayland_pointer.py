"""A pointer for a wlroots compositor (sway), made through its virtual-pointer
protocol (zwlr_virtual_pointer_manager_v1): the compositor then has a mouse
that moves to absolute positions and clicks, as a person's would.

Speaks the Wayland wire protocol itself over the compositor's socket (Python
standard library only): each message is the object id, then the size and
the opcode in one 32-bit word, then the arguments, all in the host's byte
order; strings carry their length with the terminating NUL and are padded
to four bytes.
"""

import os
import socket
import struct
import time

# Requests, by opcode.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
REGISTRY_BIND = 0
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME, POINTER_DESTROY = 1, 2, 4, 8
# Events, by opcode.
DISPLAY_ERROR = 0
REGISTRY_GLOBAL = 0
CALLBACK_DONE = 0

BTN_LEFT = 0x110
MANAGER = "zwlr_virtual_pointer_manager_v1"


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def _read_string(data, at):
    (length,) = struct.unpack_from("=I", data, at)
    text = data[at + 4:at + 4 + length - 1].decode()
    return text, at + 4 + length + (-length % 4)


class VirtualPointer:
    """A mouse of the compositor at `display` (a socket path), moving over a
    layout of `width` × `height`. Keep it for as long as it is used: the
    compositor removes the mouse when the connection closes."""

    def __init__(self, display, width, height, timeout=10):
        self.width, self.height = width, height
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        self._sock.connect(display)
        self._buffer = b""
        self._next_id = 2
        self._globals = {}
        registry = self._new_id()
        self._send(1, DISPLAY_GET_REGISTRY, struct.pack("=I", registry))
        self._roundtrip(lambda obj, op, args: self._on_global(registry, obj, op, args))
        if MANAGER not in self._globals:
            raise RuntimeError(f"the compositor offers no {MANAGER}")
        name, version = self._globals[MANAGER]
        manager = self._new_id()
        self._send(registry, REGISTRY_BIND,
                   struct.pack("=I", name) + _string(MANAGER) + struct.pack("=II", 1, manager))
        self._pointer = self._new_id()
        # No seat named: the compositor's default one.
        self._send(manager, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("=II", 0, self._pointer))
        self._roundtrip()

    def close(self):
        try:
            self._send(self._pointer, POINTER_DESTROY, b"")
        finally:
            self._sock.close()

    def move(self, x, y):
        self._send(self._pointer, POINTER_MOTION_ABSOLUTE,
                   struct.pack("=IIIII", self._time(), x, y, self.width, self.height))
        self._send(self._pointer, POINTER_FRAME, b"")
        self._roundtrip()

    def button(self, pressed, button=BTN_LEFT):
        self._send(self._pointer, POINTER_BUTTON,
                   struct.pack("=III", self._time(), button, 1 if pressed else 0))
        self._send(self._pointer, POINTER_FRAME, b"")
        self._roundtrip()

    def click(self, x, y):
        self.move(x, y)
        # A client sees the pointer enter before the press.
        time.sleep(0.1)
        self.button(True)
        self.button(False)

    # ---- the wire ------------------------------------------------------

    @staticmethod
    def _time():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def _new_id(self):
        self._next_id += 1
        return self._next_id - 1

    def _send(self, obj, opcode, args):
        self._sock.sendall(struct.pack("=II", obj, (8 + len(args)) << 16 | opcode) + args)

    def _on_global(self, registry, obj, opcode, args):
        if obj == registry and opcode == REGISTRY_GLOBAL:
            (name,) = struct.unpack_from("=I", args, 0)
            interface, at = _read_string(args, 4)
            (version,) = struct.unpack_from("=I", args, at)
            self._globals[interface] = (name, version)

    def _roundtrip(self, on_event=None):
        """Sends wl_display.sync and handles events until it is done: by
        then the compositor has handled everything sent before."""
        callback = self._new_id()
        self._send(1, DISPLAY_SYNC, struct.pack("=I", callback))
        while True:
            obj, opcode, args = self._read_message()
            if obj == 1 and opcode == DISPLAY_ERROR:
                _, code = struct.unpack_from("=II", args, 0)
                message, _ = _read_string(args, 8)
                raise RuntimeError(f"Wayland error {code}: {message}")
            if obj == callback and opcode == CALLBACK_DONE:
                return
            if on_event:
                on_event(obj, opcode, args)

    def _read_message(self):
        while True:
            if len(self._buffer) >= 8:
                obj, word = struct.unpack_from("=II", self._buffer, 0)
                size = word >> 16
                if len(self._buffer) >= size:
                    args = self._buffer[8:size]
                    self._buffer = self._buffer[size:]
                    return obj, word & 0xFFFF, args
            chunk = self._sock.recv(4096)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self._buffer += chunk


def socket_path(runtime_dir, name):
    return name if os.path.isabs(name) else os.path.join(runtime_dir, name)
