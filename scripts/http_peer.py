#!/usr/bin/env python3
"""http_peer.py up DIR | down DIR

A scripted HTTP server on a free 127.0.0.1 port for the transport tests, for answers a real
token endpoint gives only when something is wrong:
  POST /echo        200, a JSON object with the request's content type and body
  POST /status/N    status N with the body {"error":"N"}
  POST /redirect    302 to /echo (which must never be asked, see /asked)
  POST /big         200 with 2 MiB of "x"
  /asked            200, the other paths posted so far, one per line
DIR/port holds the port once it accepts; it runs until `down` (or for at most an hour).
"""
import json
import os
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

asked = []


class handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.path == "/asked":
            return self.send(200, "".join(p + "\n" for p in asked).encode())
        asked.append(self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/echo":
            self.send(200, json.dumps({"type": self.headers.get("Content-Type", ""),
                                       "body": body.decode("latin-1")}).encode())
        elif self.path.startswith("/status/"):
            code = int(self.path[8:])
            self.send(code, json.dumps({"error": str(code)}).encode())
        elif self.path == "/redirect":
            self.send(302, b"", [("Location", "/echo")])
        elif self.path == "/big":
            self.send(200, b"x" * (2 << 20))
        else:
            self.send(404, b"")


def up(directory):
    os.makedirs(directory, exist_ok=True)
    down(directory)
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if os.fork():
        return
    os.setsid()
    signal.alarm(3600)
    with open(os.path.join(directory, "pid"), "w") as f:
        f.write(str(os.getpid()))
    with open(os.path.join(directory, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    server.serve_forever()


def down(directory):
    try:
        with open(os.path.join(directory, "pid")) as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for name in ("pid", "port"):
        try:
            os.remove(os.path.join(directory, name))
        except OSError:
            pass


if __name__ == "__main__":
    {"up": up, "down": down}[sys.argv[1]](sys.argv[2])
