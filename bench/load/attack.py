#!/usr/bin/env python3
"""Hostile or slow clients held open against a server on loopback, beside
resources-load's measured ones. Prints "ready N" on stderr once its N
connections are open, then keeps them until SECONDS have passed.

  attack.py KIND PORT COUNT SECONDS [PATH] [BYTES_PER_SECOND]

KIND: pipelined (a whole request for PATH plus the first byte of the next),
hellos (a TLS ClientHello one byte a second), idle (nothing), stalled (asks
for PATH and never reads), downloads (asks for PATH and reads
BYTES_PER_SECOND of it).
"""
import resource
import socket
import sys
import time

TICK = 0.25
# A TLS record header and the ClientHello type; zeros after it.
HELLO = bytes.fromhex("16030102000100")


def connect(port, receive_buffer):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    return s


def main():
    kind, port, count, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    path = sys.argv[5] if len(sys.argv) > 5 else "/"
    rate = int(sys.argv[6]) if len(sys.argv) > 6 else 16384
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    request = ("GET %s HTTP/1.1\r\nHost: a\r\n\r\n" % path).encode()
    small = kind in ("stalled", "downloads")
    sockets = []
    for _ in range(count):
        try:
            s = connect(port, 8192 if small else 0)
        except OSError as e:
            print("attack %s: connection %d failed: %s" % (kind, len(sockets), e), file=sys.stderr)
            break
        try:
            if kind == "pipelined":
                s.sendall(request + b"G")
            elif kind in ("stalled", "downloads"):
                s.sendall(request)
            elif kind == "hellos":
                s.sendall(HELLO[:1])
        except OSError:
            pass
        s.setblocking(False)
        sockets.append(s)
    print("ready %d" % len(sockets), file=sys.stderr, flush=True)
    end = time.time() + seconds
    sent = 1
    received = 0
    while time.time() < end:
        tick = time.time()
        for s in sockets:
            try:
                if kind == "hellos":
                    s.send(HELLO[sent:sent + 1] if sent < len(HELLO) else b"\0")
                elif kind in ("downloads", "pipelined"):
                    received += len(s.recv(int(rate * TICK)))
            except OSError:
                pass
        sent += 1
        period = 1.0 if kind == "hellos" else TICK
        time.sleep(max(0.0, period - (time.time() - tick)))
    print("attack %s: %d connections, %.1f MB received" % (kind, len(sockets), received / 1e6),
          file=sys.stderr)


main()
