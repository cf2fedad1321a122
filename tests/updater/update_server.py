#!/usr/bin/python3
"""update_server.py CERT KEY ROOT

A loopback HTTPS server for the updater tests. Prints its port, then serves the files of ROOT
at 127.0.0.1; the first part of the path chooses how:

  /files/PATH          the file with its length, sent in four pieces with pauses between them
  /slow/PATH           the same with a second's pause between the pieces, for watching the progress
  /nolength/PATH       the file without a length (the connection's end marks the end)
  /cut/PATH            the full length announced, half the file sent, then the connection closed
  /empty/PATH          204 No Content
  /to-http/PATH        a redirect to the same address over plain http
  /to-https/PATH       a redirect to /files/PATH on this server
  /drip/PATH           the full length announced, then a few bytes a second
  /stall/PATH          the full length announced, half the file sent, then nothing
  /endless/PATH        no length, and bytes without end
  /huge/PATH           a length of 1 TiB announced, then the file

Whatever holds a connection open ends by itself after a minute, or when the client leaves.
"""
import http.server
import os
import ssl
import sys
import time

cert, key, root = sys.argv[1:4]
HOLD_SECONDS = 60


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        mode, _, rest = self.path.lstrip("/").partition("/")
        if mode == "empty":
            self.send_response(204)
            self.end_headers()
            return
        if mode in ("to-http", "to-https"):
            port = self.server.server_address[1]
            scheme, target = ("http", f"/files/{rest}") if mode == "to-http" else ("https", f"/files/{rest}")
            self.send_response(302)
            self.send_header("Location", f"{scheme}://127.0.0.1:{port}{target}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.join(root, rest)
        if ".." in rest.split("/") or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "huge":
            self.send_header("Content-Length", str(1 << 40))
        elif mode not in ("nolength", "endless"):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "cut":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            return
        end = time.monotonic() + HOLD_SECONDS
        if mode == "drip":
            for start in range(0, len(body), 4):
                if time.monotonic() > end:
                    return
                self.wfile.write(body[start : start + 4])
                self.wfile.flush()
                time.sleep(0.5)
            return
        if mode == "stall":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            while time.monotonic() < end:
                time.sleep(0.2)
            return
        if mode == "endless":
            piece = b"\0" * 65536
            while time.monotonic() < end:
                self.wfile.write(piece)
            return
        quarter = (len(body) + 3) // 4
        for start in range(0, len(body), quarter or 1):
            self.wfile.write(body[start : start + quarter])
            self.wfile.flush()
            time.sleep(1 if mode == "slow" else 0.05)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that stop reading (a download over the size cap, a refused one) are part of the tests


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
