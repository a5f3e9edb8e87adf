#!/usr/bin/env python3
# Serves every GET with a 64 MiB announced body, sends its first 64 KiB and
# then nothing more until the client goes: a download that has stalled.
# Prints its port on the first line.
import socket
import sys
import threading
import time

SIZE = 64 * 1024 * 1024
FIRST = 64 * 1024


def serve(connection):
    with connection:
        head = b""
        while b"\r\n\r\n" not in head:
            part = connection.recv(4096)
            if not part:
                return
            head += part
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           b"Content-Length: %d\r\n\r\n" % SIZE + b"\0" * FIRST)
        connection.settimeout(1)
        while True:
            try:
                if not connection.recv(4096):
                    return
            except socket.timeout:
                continue
            except OSError:
                return


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    deadline = time.monotonic() + float(sys.argv[1] if len(sys.argv) > 1 else 300)
    listener.settimeout(1)
    while time.monotonic() < deadline:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


main()
