#!/usr/bin/env python3
"""A local HTTP (or, with --tls CERT KEY, HTTPS) server for the client's end-to-end tests.

Listens on 127.0.0.1 on a free port and writes that port to --port-file once it listens.
Every request is appended as one JSON line to --journal (method, path, headers, body as
hex, and for form posts the parsed fields), so the tests can check what arrived.

  /hello             200 "hello"
  /redirect          302 to /hello (relative)
  /redirect-ftp      302 to an ftp:// URL (the client must not follow it)
  /slow?ms=N         waits N ms, then 200 "slow"
  /nul               200 with a body holding NUL bytes (all 256 byte values, twice)
  /stream            200, then a chunk every 50 ms for 10 s; a client that goes away is
                     noted in the journal as {"stream": "closed by client"}
  /cookie            200 with a Set-Cookie header
  /echo              any method: 200 with a JSON summary of what arrived
"""
import argparse
import email.parser
import email.policy
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

NUL_BODY = bytes(range(256)) * 2
journal_lock = threading.Lock()


def note(journal, entry):
    with journal_lock:
        with open(journal, "a") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def fields(self, body):
        ctype = self.headers.get("Content-Type", "")
        if ctype.startswith("application/x-www-form-urlencoded"):
            return {k: v[0] for k, v in urllib.parse.parse_qs(body.decode(), keep_blank_values=True).items()}
        if ctype.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            return {part.get_param("name", header="content-disposition"):
                    part.get_payload(decode=True).decode() for part in message.iter_parts()}
        return None

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        body = self.read_body()
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body_hex": body.hex(), "fields": self.fields(body)}
        note(self.server.journal, entry)
        if url.path == "/hello":
            self.reply(200, b"hello", [("Content-Type", "text/plain"), ("X-Test", "yes")])
        elif url.path == "/redirect":
            self.reply(302, b"", [("Location", "/hello")])
        elif url.path == "/redirect-ftp":
            self.reply(302, b"", [("Location", "ftp://127.0.0.1/file")])
        elif url.path == "/slow":
            time.sleep(int(query.get("ms", ["500"])[0]) / 1000)
            self.reply(200, b"slow")
        elif url.path == "/nul":
            self.reply(200, NUL_BODY, [("Content-Type", "application/octet-stream")])
        elif url.path == "/cookie":
            self.reply(200, b"cookie", [("Set-Cookie", "session=cookie-secret-value")])
        elif url.path == "/stream":
            self.send_response(200)
            self.send_header("Content-Length", str(200 * 1024))
            self.end_headers()
            try:
                for _ in range(200):
                    self.wfile.write(b"s" * 1024)
                    self.wfile.flush()
                    time.sleep(0.05)
                note(self.server.journal, {"stream": "finished"})
            except (BrokenPipeError, ConnectionResetError):
                note(self.server.journal, {"stream": "closed by client"})
            self.close_connection = True
        else:
            self.reply(200, json.dumps(entry).encode(), [("Content-Type", "application/json")])

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--journal", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.journal = args.journal
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
