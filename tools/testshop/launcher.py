#!/usr/bin/env python3
"""Starts test shops (shop.py) on request, for test programs that cannot
start one themselves: the Windows tests, which run under wine and cannot
drive a Linux child's pipes.

Listens on 127.0.0.1, prints its port on one line, and runs until SIGTERM,
SIGINT or the end of its standard input. Each connection asks for one shop:
the client sends one line, a JSON list of extra arguments for shop.py; the
launcher starts the shop and answers with the shop's ports line, where
"cert" and "expired_cert" are the certificates' paths as Windows programs
under wine name them (Z:\\...) and "cert_unix" and "expired_cert_unix"
the paths themselves, or with {"error": "..."}.
The shop runs until the client closes the connection (or the launcher
ends), as a shop ends when its standard input closes.
"""

import json
import os
import signal
import socket
import subprocess
import sys
import threading

SHOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shop.py")


def serve(conn):
    shop = None
    try:
        line = b""
        while not line.endswith(b"\n"):
            piece = conn.recv(4096)
            if not piece:
                return
            line += piece
        args = json.loads(line.decode("utf-8"))
        if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
            raise ValueError("the request is not a JSON list of texts")
        shop = subprocess.Popen([sys.executable, "-I", SHOP] + args, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        ports = json.loads(shop.stdout.readline().decode("utf-8") or "null")
        if not isinstance(ports, dict):
            raise ValueError("shop.py ended before it listened (its error is on stderr)")
        for key in ("cert", "expired_cert"):
            ports[key + "_unix"] = ports[key]
            ports[key] = "Z:" + ports[key].replace("/", "\\")
        conn.sendall((json.dumps(ports) + "\n").encode("utf-8"))
        # The shop lives as long as the connection.
        while conn.recv(4096):
            pass
    except (OSError, ValueError) as e:
        try:
            conn.sendall((json.dumps({"error": str(e)}) + "\n").encode("utf-8"))
        except OSError:
            pass
    finally:
        conn.close()
        if shop is not None:
            shop.stdin.close()
            try:
                shop.wait(5)
            except subprocess.TimeoutExpired:
                shop.kill()
                shop.wait()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    signal.signal(signal.SIGINT, lambda *_: os._exit(0))
    sys.stdout.write("%d\n" % listener.getsockname()[1])
    sys.stdout.flush()

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    try:
        while os.read(sys.stdin.fileno(), 4096):
            pass
    except OSError:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
