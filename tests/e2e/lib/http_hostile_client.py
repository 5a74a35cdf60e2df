#!/usr/bin/env python3
"""Careless and hostile clients against the embedded server of a running game.

usage: http_hostile_client.py PORT PID REQUEST_TIMEOUT_MS MAX_CONNECTIONS

Expects the http_server fixture game (GET /hello answers 201). Every case must end in the
expected status line or a close, the listener must stay alive (a good request is served
after each case), and at the end the game holds exactly the descriptors it held before.
"""
import os
import random
import socket
import struct
import sys
import time

port, pid, timeout_ms, max_connections = (int(a) for a in sys.argv[1:5])
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def connect():
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    return s


def read_all(s, limit=10.0):
    s.settimeout(limit)
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except (ConnectionResetError, socket.timeout):
        pass
    return data


def exchange(payload, send_timeout=10.0):
    s = connect()
    try:
        s.settimeout(send_timeout)
        s.sendall(payload)
    except (BrokenPipeError, ConnectionResetError, socket.timeout):
        pass
    data = read_all(s)
    s.close()
    return data


def status(data):
    return data.split(b"\r\n", 1)[0].decode("latin-1")


def served():
    data = exchange(b"GET /hello HTTP/1.0\r\nHost: localhost\r\n\r\n")
    return status(data).startswith("HTTP/1.0 201")


def descriptors():
    return len(os.listdir(f"/proc/{pid}/fd"))


def settle():
    # Connections the server already answered linger briefly until their clients close.
    time.sleep(1.2)


settle()
baseline = descriptors()

cases = [
    ("negative Content-Length", b"POST /echo HTTP/1.0\r\nContent-Length: -4\r\n\r\nbody", "HTTP/1.0 400"),
    ("non-numeric Content-Length", b"POST /echo HTTP/1.0\r\nContent-Length: four\r\n\r\nbody", "HTTP/1.0 400"),
    ("duplicated Content-Length",
     b"POST /echo HTTP/1.0\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nbody", "HTTP/1.0 400"),
    ("overflowing Content-Length",
     b"POST /echo HTTP/1.0\r\nContent-Length: 99999999999999999999999999999\r\n\r\n", "HTTP/1.0 413"),
    ("no space after the colon", b"GET /hello HTTP/1.0\r\nHost:localhost\r\n\r\n", "HTTP/1.0 201"),
    ("oversized head", b"GET /" + b"a" * 70000 + b" HTTP/1.0\r\n\r\n", "HTTP/1.0 431"),
    ("oversized body", b"POST /echo HTTP/1.0\r\nContent-Length: 600000\r\n\r\n" + b"z" * 600000, "HTTP/1.0 413"),
    ("NUL in a header", b"GET /hello HTTP/1.0\r\nX-A: a\0b\r\n\r\n", "HTTP/1.0 400"),
    ("line break inside a header", b"GET /hello HTTP/1.0\r\nX-A: a\rX-B: b\r\n\r\n", "HTTP/1.0 400"),
    ("chunked body", b"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n", "HTTP/1.0 501"),
    ("no request line", b"\r\n\r\n", "HTTP/1.0 400"),
]
for name, payload, expected in cases:
    got = status(exchange(payload))
    if not got.startswith(expected):
        fail(f"{name}: expected {expected}, got {got!r}")
    if not served():
        fail(f"after {name}: the server no longer serves")

rng = random.Random(7)
for i in range(20):
    garbage = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 3000)))
    got = status(exchange(garbage + b"\r\n\r\n"))
    if got and not got.startswith(("HTTP/1.0 400", "HTTP/1.0 431", "HTTP/1.0 501")):
        fail(f"garbage {i}: {got!r}")
if not served():
    fail("after garbage: the server no longer serves")

# A client that trickles a byte at a time is dropped at its absolute deadline, however
# steadily it sends, and others are served meanwhile.
trickler = connect()
trickle = b"GET /hello HTTP/1.0\r\nHost: localhost\r\nX-Slow: " + b"s" * 200
started = time.time()
dropped_after = None
for i, byte in enumerate(trickle):
    try:
        trickler.send(bytes([byte]))
    except (BrokenPipeError, ConnectionResetError):
        dropped_after = time.time() - started
        break
    if i == 3 and not served():
        fail("a trickling client blocks others")
    time.sleep(0.05)
    if time.time() - started > timeout_ms / 1000 * 4:
        break
if dropped_after is None:
    trickler.settimeout(0.5)
    try:
        dropped_after = time.time() - started if trickler.recv(1) == b"" else None
    except (ConnectionResetError, BrokenPipeError):
        dropped_after = time.time() - started
    except socket.timeout:
        pass
trickler.close()
if dropped_after is None or dropped_after > timeout_ms / 1000 * 3:
    fail(f"the trickling client was not dropped at its deadline ({dropped_after})")

# Half-closed sockets: a client that shuts its sending side after a whole request still
# gets its answer; one that shuts it halfway through the head is let go; one that resets
# before its answer is written (a cancel) costs the server nothing but that connection.
s = connect()
s.sendall(b"POST /echo HTTP/1.0\r\nContent-Length: 5\r\n\r\na\0b\0c")
s.shutdown(socket.SHUT_WR)
data = read_all(s)
s.close()
if not status(data).startswith("HTTP/1.0 200") or not data.endswith(b"\r\n\r\na\0b\0c"):
    fail(f"half-closed after the request: {data!r}")
s = connect()
s.sendall(b"GET /hello HTTP/1.0\r\nHost: loc")
s.shutdown(socket.SHUT_WR)
if read_all(s) != b"":
    fail("a head cut short by a half-close was answered")
s.close()
for _ in range(10):
    s = connect()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.sendall(b"POST /echo HTTP/1.0\r\nContent-Length: 100000\r\n\r\n" + b"x" * 100000)
    s.close()
if not served():
    fail("after half-closed and cancelled clients: the server no longer serves")

# Clients that reset the connection before the server even accepts it.
for _ in range(20):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.connect(("127.0.0.1", port))
    s.close()
if not served():
    fail("after clients aborted during accept: the server no longer serves")

# Hundreds of idle connections: the server keeps max_connections, refuses the rest with
# 503 (or closes them) and drops the idle ones at their deadline.
idle = []
for _ in range(300):
    try:
        idle.append(connect())
    except OSError:
        break
time.sleep(0.5)
refused = 0
for s in idle:
    s.settimeout(0.01)
    try:
        data = s.recv(100)
        if data.startswith(b"HTTP/1.0 503") or data == b"":
            refused += 1
    except (socket.timeout, BlockingIOError):
        pass
    except ConnectionResetError:
        refused += 1
if refused < len(idle) - max_connections:
    fail(f"only {refused} of {len(idle)} idle connections were refused (cap {max_connections})")
time.sleep(timeout_ms / 1000 + 0.5)
if not served():
    fail("idle connections past their deadline still block the server")
for s in idle:
    s.close()

settle()
after = descriptors()
if after != baseline:
    fail(f"the game holds {after} descriptors, {baseline} before: sockets leaked or closed twice")
sys.exit(1 if failures else 0)
