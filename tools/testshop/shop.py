#!/usr/bin/env python3
"""A local stand-in for the Quorvel shop, for tests and the demo.

Listens on 127.0.0.1 on one plain HTTP port and one HTTPS port (a
self-signed certificate for the shop's host names, made at start-up), and
on a second HTTPS port with a certificate for the same names that expired
in 2020, prints one JSON line
{"http": port, "https": port, "cert": path, "https_expired": port,
 "expired_cert": path} once all listen, and runs until its standard input
closes or it gets SIGTERM / SIGINT.

It answers by the Host header (port stripped) or by the host of an
absolute-form request target, so one process stands in for every shop host.
A TLS handshake on the plain HTTP port gets a 400 answer at once, as a
plain server gives one, so a client sees a handshake that cannot succeed.
A CONNECT request opens a tunnel to the shop's own HTTPS (port 443) or HTTP
(port 80) listener, so the shop also works as the proxy the proxy variables
point to.

HTTP/2: with the http2 setting on, both HTTPS listeners offer "h2" before
"http/1.1" in ALPN (with it off, only "http/1.1"); the setting of the
moment counts at each TLS handshake. A connection whose client picks h2 is
served over HTTP/2 by the h2 package (Debian: python3-h2), imported at
first use, so the shop runs without it and then refuses the http2 setting;
it must be importable by the Python that runs the shop (the CMake presets
pick Debian's, in /usr; a Python installed apart, as with pyenv, does
not see Debian's packages).
Plain HTTP stays HTTP/1.1 (no h2c). A CONNECT tunnel reaches the HTTPS
listener as a direct connection does, so h2 works inside it; a CONNECT
request sent over h2 gets a 405. The streams of a connection are answered
at once, each in a thread of its own, so a delay, stall or drip holds up
only its stream; the routes, settings and faults are those of HTTP/1.1
except as "Over HTTP/2" says below. The control endpoints answer over h2
too. The log records an h2 request with version "HTTP/2", host from
:authority (or a host field), target and path from :path, and its header
fields in the order received, with the names as sent (lower case) and
without the pseudo-header fields.

Control endpoints, on either port and for any host:
  POST /__shop/routes    JSON list of routes (or one route) to add
  POST /__shop/reset     forget all routes, the request log and settings,
                         and count no request or connection of before
                         against max_in_flight or max_connections
  POST /__shop/settings  {"delay_all_ms": N, "connect_delay_ms": M, ...}; only
                         the settings given change
  GET  /__shop/log       JSON list of the requests received so far

Settings (as below at start and after a reset; 0 where none is said):
  delay_all_ms      sleep N ms before answering each request (control
                    requests and CONNECT excepted)
  connect_delay_ms  every new connection, plain or TLS, waits M ms after it
                    is accepted, before the TLS handshake and before its
                    first request is read, as the TCP and TLS handshake round
                    trips to a distant server would; later requests on a
                    kept-alive connection do not wait. The shop's own
                    connection behind a CONNECT tunnel does not wait again.
  max_in_flight     when N > 0, at most N requests are answered at once
                    (control requests and CONNECT excepted, delay_all_ms
                    included); a request beyond them gets overload_status at
                    once, with overload_headers, and is logged like any other
  overload_status   the status of that answer (default 503)
  overload_headers  [["Retry-After", "1"], ...]: its header lines (default
                    none)
  max_connections   when N > 0, at most N connections are open at once; one
                    beyond them is closed with a TCP RST: a TLS connection
                    (counted as it is accepted, in the order of acceptance)
                    as soon as the client's first handshake bytes arrive, a
                    plain one once its first request has arrived. A plain
                    connection whose first request is a control request does
                    not count, so the control endpoints always answer there
  http2             true offers h2 on the HTTPS listeners (default false);
                    400 when the h2 package cannot be imported
  max_concurrent_streams
                    new h2 connections announce N in their
                    SETTINGS_MAX_CONCURRENT_STREAMS (0: h2's default, 100);
                    a stream opened while N streams of the connection are
                    being received or answered is reset with REFUSED_STREAM,
                    neither answered nor logged
  serial_handshakes true makes each listener finish a new connection's
                    start in its accepting thread before it accepts the
                    next, as a small server does: connect_delay_ms, then a
                    TLS connection's handshake, or a plain one's first
                    bytes, waited for up to 10 s. A connection that sends
                    nothing so holds up every later one (default false)
  goaway_after      when N > 0, an h2 connection sends GOAWAY (NO_ERROR)
                    once it has received N requests, naming the Nth stream
                    as the last; it answers the streams up to it, neither
                    answers nor logs later ones (the client retries them on
                    a new connection), and closes once those answers are sent

A route:
  host         "img.quorvel.example" or "*" (any host); an exact host wins
  path         "/n12/a.jpg"; with a "?" it must match the target's path and
               query exactly, without one it matches the path whatever the
               query
  status       default 200 (302 when "redirect" is given)
  body | body_b64 | body_size | body_file | body_stream_size
               text (sent as UTF-8) | base64 bytes | N generated bytes,
               byte i = (i * 31 + 7) & 0xFF | the bytes of a file, read when
               the route is added; a relative path is taken from the folder
               of the --routes file, or from the shop's working directory
               for routes posted to /__shop/routes | N bytes of the same
               pattern as body_size, made 64 KB at a time while they are
               sent and never held whole, so N may be a gigabyte or more
  headers      [["Set-Cookie", "a=1; path=/"], ...], sent in this order
  redirect     adds a Location header with this URL
  gzip | deflate
               true sends the body gzip-compressed with "Content-Encoding:
               gzip" | zlib-compressed with "Content-Encoding: deflate",
               whatever the request asked (unless headers names a
               Content-Encoding); Content-Length and the byte counts below
               count the compressed bytes; not both, and not with
               body_stream_size
  no_length    true sends no Content-Length and no chunking: the body ends
               when the shop closes the connection; not with chunked or
               content_length
  delay_ms     sleep before the status line
  stall_after, stall_ms
               send stall_after body bytes, sleep stall_ms, send the rest;
               stall_after 0 stalls right after the header block
  reset_after  send that many body bytes, then close with a TCP RST
  drip_ms, drip_bytes
               send the body drip_bytes (default 1) at a time with drip_ms
               between pieces; a client that goes away ends the drip
  content_length
               announce this length, send the real body, then close
  header_pad   add filler header lines until the header block is over N bytes
  header_drip_ms
               send the header block a line at a time with this pause
               between lines
  chunked      send the body with chunked transfer coding (chunk_size bytes a
               chunk, default 4096); byte counts of the faults above then
               count the encoded bytes after the header block
  times        serve this route only this many times, then skip it
  rst_stream   true answers with a reset instead, after delay_ms: over h2
               RST_STREAM (INTERNAL_ERROR) on that stream, over HTTP/1.1 a
               TCP RST of the connection before the header block

Over HTTP/2 (byte counts count the body bytes, the DATA frames' payload):
  headers      names sent in lower case; Connection, Keep-Alive,
               Proxy-Connection, Transfer-Encoding, Upgrade and TE left out
  chunked, no_length
               no content-length; the end of the stream ends the body
               (chunk_size has no effect)
  content_length
               announced, the real body sent, then the stream ended
  reset_after  that many body bytes, then RST_STREAM (INTERNAL_ERROR) on
               that stream alone; the connection goes on
  header_pad   counts the header block as HTTP/1.1 lines would be: status
               line, "name: value" lines and the blank line
  header_drip_ms
               no effect: the header block is sent whole
  max_in_flight, max_connections, connect_delay_ms
               each stream counts as one request, its refusal answered on
               that stream; connections and their delay count TCP
               connections, as over HTTP/1.1
A body is sent as the client's flow-control windows allow, in DATA frames
no larger than its maximum frame size.

Among the routes that match, the one added last wins, so a test can
override a route. Requests to /__shop/ are not logged.
"""

import argparse
import base64
import gzip
import json
import os
import select
import shutil
import signal
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

REASONS = {
    100: "Continue", 200: "OK", 201: "Created", 204: "No Content",
    206: "Partial Content", 301: "Moved Permanently", 302: "Found",
    303: "See Other", 304: "Not Modified", 307: "Temporary Redirect",
    308: "Permanent Redirect", 400: "Bad Request", 401: "Unauthorized",
    403: "Forbidden", 404: "Not Found", 405: "Method Not Allowed",
    408: "Request Timeout", 413: "Content Too Large",
    429: "Too Many Requests", 431: "Request Header Fields Too Large",
    500: "Internal Server Error", 502: "Bad Gateway",
    503: "Service Unavailable", 504: "Gateway Timeout",
}

CONTENT_TYPES = {
    ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png",
    ".gif": "image/gif", ".webp": "image/webp", ".html": "text/html",
    ".htm": "text/html", ".js": "application/javascript",
    ".json": "application/json", ".txt": "text/plain",
}

TEXT_TYPE = "text/plain; charset=utf-8"

MAX_HEAD = 256 * 1024
MAX_BODY = 64 * 1024 * 1024
IDLE_TIMEOUT = 60.0
STREAM_PIECE = 64 * 1024

_PATTERN = bytes((i * 31 + 7) & 0xFF for i in range(256))


_h2_modules = []


def load_h2():
    """The h2 library as a namespace (its modules and the connection class
    the shop uses), or None when this Python cannot import it. Imported at
    first use, so the shop runs without h2 as long as http2 stays off."""
    if not _h2_modules:
        try:
            import h2.config
            import h2.connection
            import h2.errors
            import h2.events
            import h2.exceptions
            import h2.settings
            import hyperframe.frame
        except ImportError:
            _h2_modules.append(None)
            return None

        class ServerConnection(h2.connection.H2Connection):
            # h2 ends the whole connection when a client opens more streams
            # than announced; the shop refuses the one stream itself instead.
            @property
            def open_inbound_streams(self):
                return 0

        _h2_modules.append(argparse.Namespace(
            config=h2.config, errors=h2.errors, events=h2.events, exceptions=h2.exceptions,
            settings=h2.settings, frame=hyperframe.frame, ServerConnection=ServerConnection))
    return _h2_modules[0]


def generated_bytes(n):
    """n bytes with byte i = (i * 31 + 7) & 0xFF (the pattern repeats every 256)."""
    return (_PATTERN * (n // 256 + 1))[:n]


# STREAM_PIECE is a multiple of 256, so every piece of a stream starts the
# pattern afresh and one block serves them all.
_BLOCK = generated_bytes(STREAM_PIECE)


def generated_stream(n):
    """The bytes of generated_bytes(n) in pieces of at most STREAM_PIECE bytes."""
    full, rest = divmod(n, STREAM_PIECE)
    for _ in range(full):
        yield _BLOCK
    if rest:
        yield _BLOCK[:rest]


def regroup(pieces, size):
    """The bytes of pieces again, cut into pieces of size bytes (the last may be shorter)."""
    pending = b""
    for piece in pieces:
        if pending:
            need = size - len(pending)
            pending += piece[:need]
            piece = piece[need:]
            if len(pending) < size:
                continue
            yield pending
        full = len(piece) - len(piece) % size
        for i in range(0, full, size):
            yield piece[i:i + size]
        pending = piece[full:]
    if pending:
        yield pending


def chunk_encode(pieces, size):
    """pieces in chunked transfer coding, size bytes a chunk, handed out
    about STREAM_PIECE bytes at a time."""
    out = bytearray()
    for data in regroup(pieces, size):
        out += b"%x\r\n" % len(data) + data + b"\r\n"
        if len(out) >= STREAM_PIECE:
            yield bytes(out)
            out.clear()
    out += b"0\r\n\r\n"
    yield bytes(out)


def chunked_length(n, size):
    """How many bytes chunk_encode makes of n bytes."""
    full, rest = divmod(n, size)
    total = full * (len("%x" % size) + 4 + size) + 5
    if rest:
        total += len("%x" % rest) + 4 + rest
    return total


def check_headers(headers, what):
    """Raises ValueError unless headers is a list of [name, value] pairs of
    strings, each with a name and no line break."""
    if not isinstance(headers, list) or not all(
            isinstance(h, list) and len(h) == 2 and all(isinstance(x, str) for x in h)
            for h in headers):
        raise ValueError("%s must be a list of [name, value] pairs" % what)
    for n, v in headers:
        if any(c in n + v for c in "\r\n") or not n:
            raise ValueError("%s: %r holds a line break or no name" % (what, n))


class BadRequest(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class Route:
    KEYS = {"host", "path", "status", "body", "body_b64", "body_size", "body_file",
            "body_stream_size", "headers", "redirect", "gzip", "deflate", "no_length",
            "delay_ms", "stall_after", "stall_ms", "reset_after", "drip_ms", "drip_bytes",
            "content_length", "header_pad", "header_drip_ms", "chunked", "chunk_size",
            "times", "rst_stream"}

    def __init__(self, fields, base_folder=None):
        if not isinstance(fields, dict):
            raise ValueError("a route must be a JSON object")
        unknown = set(fields) - self.KEYS
        if unknown:
            raise ValueError("unknown route keys: " + ", ".join(sorted(unknown)))
        host = fields.get("host", "*")
        path = fields.get("path")
        if not isinstance(host, str) or not host:
            raise ValueError("route host must be a non-empty string")
        if not isinstance(path, str) or not path.startswith("/"):
            raise ValueError("route path must be a string starting with /")
        self.host = host.lower()
        self.path = path
        self.redirect = fields.get("redirect")
        if self.redirect is not None and not isinstance(self.redirect, str):
            raise ValueError("route redirect must be a string")
        self.status = self._int(fields, "status", 302 if self.redirect else 200)
        if not 100 <= self.status <= 999:
            raise ValueError("route status must be 100..999")
        bodies = [k for k in ("body", "body_b64", "body_size", "body_file", "body_stream_size")
                  if k in fields]
        if len(bodies) > 1:
            raise ValueError(
                "give only one of body, body_b64, body_size, body_file, body_stream_size")
        # A stream's bytes are made while it is sent; self.body stays empty.
        self.stream_size = self._int(fields, "body_stream_size", None)
        if "body" in fields:
            if not isinstance(fields["body"], str):
                raise ValueError("route body must be a string")
            self.body = fields["body"].encode("utf-8")
        elif "body_b64" in fields:
            try:
                self.body = base64.b64decode(fields["body_b64"], validate=True)
            except (ValueError, TypeError) as e:
                raise ValueError("route body_b64 is not base64: %s" % e)
        elif "body_size" in fields:
            self.body = generated_bytes(self._int(fields, "body_size", 0))
        elif "body_file" in fields:
            name = fields["body_file"]
            if not isinstance(name, str) or not name:
                raise ValueError("route body_file must be a non-empty string")
            name = os.path.join(base_folder or os.getcwd(), name)
            try:
                with open(name, "rb") as f:
                    self.body = f.read(MAX_BODY + 1)
            except OSError as e:
                raise ValueError("route body_file %s cannot be read: %s" % (name, e.strerror))
            if len(self.body) > MAX_BODY:
                raise ValueError("route body_file %s is over %d bytes" % (name, MAX_BODY))
        else:
            self.body = b""
        headers = fields.get("headers", [])
        check_headers(headers, "route headers")
        self.headers = [(n, v) for n, v in headers]
        self.delay_ms = self._int(fields, "delay_ms", 0)
        self.stall_after = self._int(fields, "stall_after", None)
        self.stall_ms = self._int(fields, "stall_ms", 0)
        self.reset_after = self._int(fields, "reset_after", None)
        self.content_length = self._int(fields, "content_length", None)
        self.header_pad = self._int(fields, "header_pad", 0)
        self.header_drip_ms = self._int(fields, "header_drip_ms", None)
        self.chunked = self._bool(fields, "chunked")
        self.chunk_size = self._int(fields, "chunk_size", 4096)
        if self.chunk_size < 1:
            raise ValueError("route chunk_size must be at least 1")
        self.times = self._int(fields, "times", None)
        self.rst_stream = self._bool(fields, "rst_stream")
        self.drip_ms = self._int(fields, "drip_ms", None)
        self.drip_bytes = self._int(fields, "drip_bytes", 1)
        if self.drip_bytes < 1:
            raise ValueError("route drip_bytes must be at least 1")
        if "drip_bytes" in fields and self.drip_ms is None:
            raise ValueError("route drip_bytes needs drip_ms")
        self.no_length = self._bool(fields, "no_length")
        if self.no_length and (self.chunked or self.content_length is not None):
            raise ValueError("route no_length goes with neither chunked nor content_length")
        self.gzip = self._bool(fields, "gzip")
        self.deflate = self._bool(fields, "deflate")
        if self.gzip and self.deflate:
            raise ValueError("give only one of gzip, deflate")
        if (self.gzip or self.deflate) and self.stream_size is not None:
            raise ValueError("route gzip and deflate need the whole body, not body_stream_size")
        # Compressed once here, so Content-Length and the faults count the
        # bytes that are sent.
        if self.gzip:
            self.body = gzip.compress(self.body, mtime=0)
        elif self.deflate:
            self.body = zlib.compress(self.body)

    def cuts(self, length):
        """Where a body of length bytes is reset and where it stalls (None
        for neither, or when the point lies at or past its end); a reset
        that happens wins over a stall."""
        reset_at = self.reset_after
        if reset_at is not None and reset_at >= length:
            reset_at = None
        stall_at = self.stall_after if reset_at is None else None
        if stall_at is not None and stall_at >= length:
            stall_at = None
        return reset_at, stall_at

    def body_length(self):
        return self.stream_size if self.stream_size is not None else len(self.body)

    def body_pieces(self):
        """The body in pieces: a stream piece by piece, any other body whole."""
        if self.stream_size is not None:
            return generated_stream(self.stream_size)
        return [self.body] if self.body else []

    @staticmethod
    def _bool(fields, key):
        v = fields.get(key, False)
        if not isinstance(v, bool):
            raise ValueError("route %s must be true or false" % key)
        return v

    @staticmethod
    def _int(fields, key, default):
        if key not in fields:
            return default
        v = fields[key]
        if isinstance(v, bool) or not isinstance(v, int) or v < 0:
            raise ValueError("route %s must be a non-negative integer" % key)
        return v

    def matches(self, host, target):
        if self.host != "*" and self.host != host:
            return False
        if "?" in self.path:
            return self.path == target
        return self.path == target.split("?", 1)[0]


class Shop:
    """Routes, settings and the request log, shared by both listeners."""

    def __init__(self, verbose):
        self.lock = threading.Lock()
        self.routes = []
        self.log = []
        # The connections that count against max_connections, and the
        # requests being answered that count against max_in_flight; a reset
        # forgets both.
        self.reset_settings()
        # Local addresses of the tunnels' connections to the shop's own
        # listeners, which skip connect_delay_ms once.
        self.tunnel_sources = set()
        self.verbose = verbose
        self.conn_seq = 0
        self.ports = {}

    SETTINGS = ("delay_all_ms", "connect_delay_ms", "max_in_flight", "overload_status",
                "overload_headers", "max_connections", "http2", "max_concurrent_streams",
                "goaway_after", "serial_handshakes")

    def reset_settings(self):
        """Forgets the settings and what counts against them. REQUIRES:
        self.lock held, or no other thread running."""
        self.open_conns = set()
        self.in_flight = set()
        self.delay_all_ms = 0
        self.connect_delay_ms = 0
        self.max_in_flight = 0
        self.overload_status = 503
        self.overload_headers = []
        self.max_connections = 0
        self.http2 = False
        self.max_concurrent_streams = 0
        self.goaway_after = 0
        self.serial_handshakes = False

    BOOLEAN_SETTINGS = ("http2", "serial_handshakes")

    def change_settings(self, settings):
        """Applies the settings given (a dict); raises ValueError, changing
        nothing, when one is unknown or out of range."""
        if not isinstance(settings, dict) or set(settings) - set(self.SETTINGS):
            raise ValueError("settings take only " + ", ".join(self.SETTINGS))
        for name, d in settings.items():
            if name == "overload_headers":
                check_headers(d, "overload_headers")
            elif name in self.BOOLEAN_SETTINGS:
                if not isinstance(d, bool):
                    raise ValueError("%s must be true or false" % name)
                if name == "http2" and d and load_h2() is None:
                    raise ValueError("http2 needs the Python package h2 (Debian: python3-h2), "
                                     "which this Python cannot import")
            elif isinstance(d, bool) or not isinstance(d, int) or d < 0:
                raise ValueError("%s must be a non-negative integer" % name)
        if "overload_status" in settings and not 100 <= settings["overload_status"] <= 999:
            raise ValueError("overload_status must be 100..999")
        with self.lock:
            for name, d in settings.items():
                setattr(self, name, [tuple(h) for h in d] if name == "overload_headers" else d)

    def control(self, method, path, body):
        """(status, text, content type) of the answer to a control request."""
        json_type = "application/json"
        try:
            if path == "/__shop/routes" and method == "POST":
                n = self.add_routes(json.loads(body.decode("utf-8")))
                return 200, json.dumps({"added": n}), json_type
            if path == "/__shop/reset" and method == "POST":
                with self.lock:
                    self.routes.clear()
                    self.log.clear()
                    self.reset_settings()
                return 200, "{}", json_type
            if path == "/__shop/settings" and method == "POST":
                self.change_settings(json.loads(body.decode("utf-8")))
                return 200, "{}", json_type
            if path == "/__shop/log" and method == "GET":
                with self.lock:
                    return 200, json.dumps(self.log, separators=(",", ":")), json_type
            return 404, "unknown control endpoint %s %s\n" % (method, path), TEXT_TYPE
        except (ValueError, UnicodeDecodeError) as e:
            return 400, "bad control request: %s\n" % e, TEXT_TYPE

    def admit_conn(self, conn_id):
        """Counts a connection against max_connections; False when it is one
        too many (and is not counted)."""
        with self.lock:
            if self.max_connections and len(self.open_conns) >= self.max_connections:
                return False
            self.open_conns.add(conn_id)
            return True

    def close_conn(self, conn_id):
        with self.lock:
            self.open_conns.discard(conn_id)

    def admit_request(self, token):
        """Counts a request (token, any unique object) against max_in_flight;
        None when admitted (call request_done after it), else (status,
        headers) of the refusal."""
        with self.lock:
            if self.max_in_flight and len(self.in_flight) >= self.max_in_flight:
                return self.overload_status, list(self.overload_headers)
            self.in_flight.add(token)
            return None

    def request_done(self, token):
        with self.lock:
            self.in_flight.discard(token)

    def connect_wait(self, client_address):
        """Sleeps connect_delay_ms, unless client_address is a tunnel's inner
        connection."""
        with self.lock:
            if client_address in self.tunnel_sources:
                self.tunnel_sources.discard(client_address)
                return
            delay = self.connect_delay_ms
        if delay:
            time.sleep(delay / 1000.0)

    def next_conn(self):
        with self.lock:
            self.conn_seq += 1
            return self.conn_seq

    def add_routes(self, items, base_folder=None):
        """Adds routes; base_folder is where relative body_file paths start."""
        if isinstance(items, dict):
            items = [items]
        if not isinstance(items, list):
            raise ValueError("expected a JSON list of routes")
        routes = [Route(s, base_folder) for s in items]
        with self.lock:
            self.routes.extend(routes)
        return len(routes)

    def find(self, host, target):
        with self.lock:
            for want_exact in (True, False):
                for r in reversed(self.routes):
                    if (r.host != "*") != want_exact or not r.matches(host, target):
                        continue
                    if r.times is not None:
                        if r.times == 0:
                            continue
                        r.times -= 1
                    return r
        return None


def split_host(value):
    """The host name of a Host header or URL authority, lower case, without port."""
    value = value.strip().lower()
    if "@" in value:
        value = value.rsplit("@", 1)[1]
    if value.startswith("["):
        end = value.find("]")
        return value[1:end] if end > 0 else value
    return value.split(":", 1)[0]


class Conn:
    """Buffered reads from a socket, with no file object holding the descriptor."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = bytearray()

    def _fill(self):
        data = self.sock.recv(65536)
        if not data:
            return False
        self.buf += data
        return True

    def next_byte(self):
        """The next byte, left to be read; b"" at the end of the stream."""
        if not self.buf:
            self._fill()
        return bytes(self.buf[:1])

    def readline(self, limit):
        while True:
            i = self.buf.find(b"\n")
            if i >= 0:
                line = bytes(self.buf[:i + 1])
                del self.buf[:i + 1]
                return line
            if len(self.buf) > limit:
                raise BadRequest(431, "header line too long")
            if not self._fill():
                line = bytes(self.buf)
                self.buf.clear()
                return line

    def read(self, n):
        while len(self.buf) < n:
            if not self._fill():
                raise BadRequest(400, "body shorter than announced")
        data = bytes(self.buf[:n])
        del self.buf[:n]
        return data


class Handler(socketserver.BaseRequestHandler):
    """One client connection: requests in a loop while the connection lives."""

    def setup(self):
        self.shop = self.server.shop
        self.scheme = self.server.scheme
        self.port = self.server.server_address[1]
        self.conn_id, self.admitted, self.started = self.server.accepted.pop(self.request)
        # Waited for and, over TLS, shaken hands with in the accepting thread.
        self.sock = self.request if self.started is None else self.started
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.settimeout(IDLE_TIMEOUT)

    def handle(self):
        # Whether this connection still has to pass max_connections: a TLS
        # one was counted as it was accepted, a plain one is at its first
        # request.
        self.unadmitted = True
        try:
            if self.started is None:
                self.shop.connect_wait(self.client_address)
            if self.server.tls is not None:
                self.unadmitted = False
                if not self.admitted:
                    self.reset_in_handshake()
                    return
                if self.started is None:
                    self.sock = self.server.handshake(self.sock)
                if self.sock.selected_alpn_protocol() == "h2":
                    H2Session(self).run()
                    return
            self.conn = Conn(self.sock)
            while self.one_request():
                pass
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            self.shop.close_conn(self.conn_id)
            if self.sock is not self.request:
                self.close_tls()

    def reset_in_handshake(self):
        """Waits (briefly) for the client's first handshake bytes, then
        resets the connection: the client sees it reset inside the handshake."""
        poller = select.poll()
        poller.register(self.sock, select.POLLIN)
        poller.poll(2000)
        self.reset()


    def close_tls(self):
        """Sends close_notify (waiting briefly for the peer's) and closes."""
        try:
            self.sock.settimeout(0.1)
            self.sock.unwrap()
        except (OSError, ValueError):
            pass
        try:
            self.sock.close()
        except OSError:
            pass

    def finish(self):
        pass

    # -- reading a request ---------------------------------------------

    def one_request(self):
        """Serves one request; False when the connection is to be closed."""
        try:
            if self.server.tls is None and self.conn.next_byte() == b"\x16":
                # A TLS hello on the plain port gets a plain answer at once.
                raise BadRequest(400, "TLS handshake on the plain HTTP port")
            line = self.conn.readline(MAX_HEAD)
            while line in (b"\r\n", b"\n"):
                line = self.conn.readline(MAX_HEAD)
            if not line:
                return False
            parts = line.rstrip(b"\r\n").split(b" ")
            if len(parts) != 3 or not parts[2].startswith(b"HTTP/1."):
                raise BadRequest(400, "malformed request line")
            method, target, version = (p.decode("latin-1") for p in parts)
            headers = []
            size = len(line)
            while True:
                h = self.conn.readline(MAX_HEAD)
                size += len(h)
                if size > MAX_HEAD:
                    raise BadRequest(431, "request header block too large")
                if h in (b"\r\n", b"\n"):
                    break
                if not h:
                    return False
                if h[:1] in (b" ", b"\t") and headers:
                    name, value = headers[-1]
                    headers[-1] = (name, value + " " + h.strip().decode("latin-1"))
                    continue
                name, sep, value = h.decode("latin-1").partition(":")
                if not sep or not name or name != name.strip():
                    raise BadRequest(400, "malformed header line")
                headers.append((name, value.strip()))
            body = self.read_body(headers, version)
        except BadRequest as e:
            self.send_plain(e.status, str(e) + "\n", close=True)
            self.drain()
            return False

        keep = self.wants_keep_alive(version, headers)
        if method == "CONNECT":
            self.record(method, target, version, split_host(target), target, headers, body)
            self.tunnel(target)
            return False

        host = ""
        path = target
        low = target.lower()
        if low.startswith("http://") or low.startswith("https://"):
            # Absolute form, as sent to a forward proxy: the URL names the host.
            rest = target.split("://", 1)[1]
            cut = min([i for i in (rest.find("/"), rest.find("?")) if i >= 0], default=len(rest))
            host = split_host(rest[:cut])
            path = rest[cut:]
            if not path.startswith("/"):
                path = "/" + path
        if not host:
            host = split_host(self.header(headers, "host") or "")

        if path.startswith("/__shop/"):
            self.unadmitted = False
            return self.control(method, path, body, keep)
        if self.unadmitted:
            self.unadmitted = False
            if not self.shop.admit_conn(self.conn_id):
                self.record(method, target, version, host, path, headers, body)
                self.reset()
                return False
        # Admitted or refused before it is logged, so that a client that
        # sees it in the log knows it counts.
        token = object()
        refusal = self.shop.admit_request(token)
        self.record(method, target, version, host, path, headers, body)
        if self.shop.verbose:
            print("%s %s %s %s" % (self.scheme, method, host, path), file=sys.stderr, flush=True)
        if refusal is not None:
            status, extra = refusal
            self.send_plain(status, "too many requests at once\n", close=not keep,
                            head=method == "HEAD", extra=extra)
            return keep
        try:
            if self.shop.delay_all_ms:
                time.sleep(self.shop.delay_all_ms / 1000.0)
            route = self.shop.find(host, path)
            if route is None:
                self.send_plain(404, "no route for %s %s\n" % (host, path), close=not keep,
                                head=method == "HEAD")
                return keep
            return self.serve(route, method == "HEAD", keep)
        finally:
            self.shop.request_done(token)

    def drain(self):
        """Reads what the client still sends (briefly) before closing, so the
        close does not turn into a reset that destroys the error answer."""
        if self.sock is not self.request:
            return
        try:
            self.sock.shutdown(socket.SHUT_WR)
            self.sock.settimeout(0.5)
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline and self.sock.recv(65536):
                pass
        except OSError:
            pass

    @staticmethod
    def header(headers, name):
        name = name.lower()
        for n, v in headers:
            if n.lower() == name:
                return v
        return None

    def wants_keep_alive(self, version, headers):
        tokens = [t.strip().lower() for t in (self.header(headers, "connection") or "").split(",")]
        if "close" in tokens:
            return False
        return version == "HTTP/1.1" or "keep-alive" in tokens

    def read_body(self, headers, version):
        te = (self.header(headers, "transfer-encoding") or "").lower()
        cl = self.header(headers, "content-length")
        expect = (self.header(headers, "expect") or "").lower()
        if (te or cl) and expect == "100-continue" and version == "HTTP/1.1":
            self.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        if "chunked" in te:
            body = bytearray()
            while True:
                size_line = self.conn.readline(1024).split(b";", 1)[0].strip()
                try:
                    size = int(size_line, 16)
                except ValueError:
                    raise BadRequest(400, "malformed chunk size")
                if size == 0:
                    while self.conn.readline(MAX_HEAD) not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                if len(body) + size > MAX_BODY:
                    raise BadRequest(413, "request body too large")
                body += self.conn.read(size)
                self.conn.readline(16)
        if cl is not None:
            if not cl.strip().isdigit():
                raise BadRequest(400, "malformed Content-Length")
            n = int(cl)
            if n > MAX_BODY:
                raise BadRequest(413, "request body too large")
            return self.conn.read(n)
        return b""

    def record(self, method, target, version, host, path, headers, body):
        entry = {
            "conn": self.conn_id, "scheme": self.scheme, "port": self.port,
            "method": method, "target": target, "version": version,
            "host": host, "path": path,
            "headers": [[n, v] for n, v in headers],
            "body_b64": base64.b64encode(body).decode("ascii"),
        }
        with self.shop.lock:
            self.shop.log.append(entry)

    # -- answers ---------------------------------------------------------

    def send_plain(self, status, text, close=False, head=False, ctype=TEXT_TYPE, extra=()):
        body = text.encode("utf-8")
        lines = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status")),
                 "Content-Type: " + ctype, "Content-Length: %d" % len(body)]
        lines += ["%s: %s" % (n, v) for n, v in extra]
        if close:
            lines.append("Connection: close")
        out = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        self.sock.sendall(out if head else out + body)

    def control(self, method, path, body, keep):
        status, text, ctype = self.shop.control(method, path, body)
        self.send_plain(status, text, not keep, ctype=ctype)
        return keep

    def serve(self, route, head, keep):
        if route.delay_ms:
            time.sleep(route.delay_ms / 1000.0)
        if route.rst_stream:
            self.reset()
            return False
        status = route.status
        size = route.body_length()
        no_body = head or status < 200 or status in (204, 304)
        names = {n.lower() for n, _ in route.headers}
        lines = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status"))]
        lines += ["%s: %s" % (n, v) for n, v in route.headers]
        if route.redirect is not None and "location" not in names:
            lines.append("Location: " + route.redirect)
        if "content-type" not in names and size:
            ext = os.path.splitext(route.path.split("?", 1)[0])[1].lower()
            lines.append("Content-Type: " + CONTENT_TYPES.get(ext, "application/octet-stream"))
        if (route.gzip or route.deflate) and "content-encoding" not in names:
            lines.append("Content-Encoding: " + ("gzip" if route.gzip else "deflate"))
        close = not keep
        if route.chunked:
            lines.append("Transfer-Encoding: chunked")
        elif route.no_length:
            close = True  # the close is what ends the body
        elif "content-length" not in names and not (status < 200 or status in (204, 304)):
            announced = route.content_length if route.content_length is not None else size
            lines.append("Content-Length: %d" % announced)
        if route.content_length is not None and route.content_length != size:
            close = True
        if close:
            lines.append("Connection: close")
        head_bytes = ("\r\n".join(lines) + "\r\n").encode("utf-8")
        pad = b""
        n = 0
        while len(head_bytes) + len(pad) + 2 <= route.header_pad:
            room = route.header_pad - len(head_bytes) - len(pad) - 2
            filler = "X-Pad-%d: %s\r\n" % (n, "p" * max(1, min(1000, room - 12)))
            pad += filler.encode("ascii")
            n += 1
        head_bytes += pad + b"\r\n"
        if no_body:
            pieces, wire_length = [], 0
        elif route.chunked:
            pieces = chunk_encode(route.body_pieces(), route.chunk_size)
            wire_length = chunked_length(size, route.chunk_size)
        else:
            pieces, wire_length = route.body_pieces(), size
        try:
            if not self.send_body(route, head_bytes, pieces, wire_length):
                return False
        except (BrokenPipeError, ConnectionResetError):
            return False  # the client went away: end the connection quietly
        return not close

    def send_body(self, route, head_bytes, pieces, wire_length):
        """Sends the header block, then the body pieces (wire_length bytes in
        all) with the route's reset, stall and drip; False when it reset the
        connection."""
        reset_at, stall_at = route.cuts(wire_length)
        cut = reset_at if reset_at is not None else stall_at
        if route.drip_ms is not None:
            pieces = regroup(pieces, route.drip_bytes)
        out = head_bytes  # sent together with the first body bytes
        if route.header_drip_ms is not None:
            lines = head_bytes.splitlines(keepends=True)
            for line in lines[:-1]:
                self.sock.sendall(line)
                self.pause(route.header_drip_ms)
            out = lines[-1]
        sent = 0
        for i, piece in enumerate(pieces):
            if i and route.drip_ms is not None:
                self.pause(route.drip_ms)
            if cut is not None and sent <= cut < sent + len(piece):
                k = cut - sent
                self.sock.sendall(out + piece[:k])
                out = b""
                if reset_at is not None:
                    self.reset()
                    return False
                self.pause(route.stall_ms)
                piece = piece[k:]
                sent += k
            self.sock.sendall(out + piece)
            out = b""
            sent += len(piece)
        if out:
            self.sock.sendall(out)
        return True

    def pause(self, ms):
        """Waits ms milliseconds, but raises ConnectionResetError as soon as
        the connection is reset (what a client that has gone away answers
        to the bytes sent after it left), so a slow answer ends promptly."""
        poller = select.poll()
        poller.register(self.sock, select.POLLERR | select.POLLHUP)
        if poller.poll(ms):
            raise ConnectionResetError("the client went away")

    def reset(self):
        """Closes the connection with a TCP RST instead of a FIN."""
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()
        if self.sock is not self.request:
            self.request.close()

    def tunnel(self, authority):
        port_text = authority.rsplit(":", 1)[1] if ":" in authority else "443"
        ports = self.shop.ports
        if port_text == "443":
            port = ports["https"]
        elif port_text == "80":
            port = ports["http"]
        elif port_text.isdigit() and int(port_text) in ports.values():
            port = int(port_text)
        else:
            self.send_plain(502, "the shop tunnels only to ports 80 and 443\n", close=True)
            return
        # Bound before it connects, so the listener knows the connection by
        # its source address when it accepts it.
        upstream = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        source = None
        try:
            upstream.settimeout(10)
            upstream.bind(("127.0.0.1", 0))
            source = upstream.getsockname()
            with self.shop.lock:
                self.shop.tunnel_sources.add(source)
            upstream.connect(("127.0.0.1", port))
        except OSError as e:
            with self.shop.lock:
                self.shop.tunnel_sources.discard(source)
            upstream.close()
            self.send_plain(502, "tunnel failed: %s\n" % e, close=True)
            return
        self.sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        upstream.settimeout(None)
        self.sock.settimeout(None)
        leftover = bytes(self.conn.buf)
        self.conn.buf.clear()

        def pump(src, dst, first=b""):
            try:
                if first:
                    dst.sendall(first)
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
            except OSError:
                pass
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass

        t = threading.Thread(target=pump, args=(upstream, self.sock), daemon=True)
        t.start()
        pump(self.sock, upstream, leftover)
        t.join()
        upstream.close()


# Header fields HTTP/2 forbids, dropped from a route's headers there.
H2_DROPPED_HEADERS = {"connection", "keep-alive", "proxy-connection", "transfer-encoding",
                      "upgrade", "te"}
# Output queued beyond this makes the streams wait for the socket.
H2_QUEUE_LIMIT = 256 * 1024


class StreamGone(Exception):
    """The stream was reset by the client or the connection ended."""


class H2Stream:
    def __init__(self, headers):
        self.headers = headers
        self.body = bytearray()
        self.gone = False
        self.thread = None


class H2Session:
    """Serves one TLS connection whose client chose h2. The handler's thread
    alone reads and writes the socket and feeds the h2 state machine; each
    request is answered by a thread of its own, so a slow answer holds up
    no other stream. All h2 state and the output queue are guarded by
    self.cond, which is signalled whenever a window opens, the queue
    drains, a stream is reset or the connection ends."""

    def __init__(self, handler):
        self.h2 = load_h2()
        self.handler = handler
        self.shop = handler.shop
        self.sock = handler.sock
        h2 = self.h2
        # The log shows the header fields as they came: h2 would otherwise
        # join the cookie fields and move them last.
        self.conn = h2.ServerConnection(config=h2.config.H2Configuration(
            client_side=False, header_encoding="utf-8", normalize_inbound_headers=False))
        # Read once per connection: what its SETTINGS announce (h2's 100 for 0).
        limit = self.shop.max_concurrent_streams
        if limit:
            codes = h2.settings.SettingCodes
            self.conn.local_settings = h2.settings.Settings(client=False, initial_values={
                codes.MAX_CONCURRENT_STREAMS: limit,
                codes.MAX_HEADER_LIST_SIZE: self.conn.DEFAULT_MAX_HEADER_LIST_SIZE})
        self.stream_limit = self.conn.local_settings.max_concurrent_streams
        self.cond = threading.Condition()
        self.out = bytearray()
        self.closed = False
        self.streams = {}
        self.received = 0
        # The last stream id a GOAWAY promised to answer, once one was sent.
        self.last_id = None
        # Streams being received or answered that the connection waits for.
        self.answering = set()
        self.wake_r, self.wake_w = os.pipe()
        os.set_blocking(self.wake_w, False)

    # -- the connection's thread -----------------------------------------

    def run(self):
        try:
            self.sock.setblocking(False)
            with self.cond:
                self.conn.initiate_connection()
                self.out += self.conn.data_to_send()
            self.loop()
        finally:
            with self.cond:
                self.closed = True
                self.cond.notify_all()
                threads = [st.thread for st in self.streams.values() if st.thread]
            for t in threads:
                t.join(5)
            os.close(self.wake_r)
            os.close(self.wake_w)

    def loop(self):
        poller = select.poll()
        poller.register(self.wake_r, select.POLLIN)
        poller.register(self.sock, select.POLLIN)
        last_activity = time.monotonic()
        while True:
            with self.cond:
                if self.closed or (self.last_id is not None and not self.answering
                                   and not self.out):
                    return
                pending = bool(self.out)
                busy = bool(self.answering)
            poller.modify(self.sock, select.POLLIN | (select.POLLOUT if pending else 0))
            if self.sock.pending():
                ready = [(self.sock.fileno(), select.POLLIN)]
            else:
                ready = poller.poll(1000)
            if ready:
                last_activity = time.monotonic()
            elif not busy and time.monotonic() - last_activity > IDLE_TIMEOUT:
                return
            for fd, events in ready:
                if fd == self.wake_r:
                    os.read(self.wake_r, 4096)
                    continue
                if events & (select.POLLIN | select.POLLERR | select.POLLHUP):
                    if not self.read_some():
                        return
                if events & select.POLLOUT and not self.write_some():
                    return

    def read_some(self):
        """Feeds what arrived to h2; False when the client has gone."""
        try:
            data = self.sock.recv(65536)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return True
        except (OSError, ssl.SSLError):
            return False
        if not data:
            return False
        with self.cond:
            try:
                events = self.conn.receive_data(data)
            except self.h2.exceptions.ProtocolError:
                # h2 has queued its GOAWAY; the connection ends after it.
                self.out += self.conn.data_to_send()
                self.closed = True
                self.flush_now()
                return False
            for event in events:
                self.on_event(event)
            self.out += self.conn.data_to_send()
            self.cond.notify_all()
        return True

    def flush_now(self):
        """Sends the queued output, briefly blocking (the connection ends)."""
        try:
            self.sock.settimeout(1.0)
            self.sock.sendall(bytes(self.out))
        except (OSError, ssl.SSLError):
            pass
        self.out.clear()

    def write_some(self):
        """Sends from the output queue; False when the client has gone."""
        with self.cond:
            data = bytes(self.out[:STREAM_PIECE])
        try:
            n = self.sock.send(data)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return True
        except (OSError, ssl.SSLError):
            return False
        with self.cond:
            del self.out[:n]
            self.cond.notify_all()
        return True

    def on_event(self, event):
        """Handles one h2 event. REQUIRES: self.cond held."""
        ev = self.h2.events
        sid = getattr(event, "stream_id", None)
        if isinstance(event, ev.RequestReceived):
            if self.last_id is not None and sid > self.last_id:
                return  # beyond the GOAWAY: not answered, the client retries it
            if len(self.answering) >= self.stream_limit:
                self.conn.reset_stream(sid, self.h2.errors.ErrorCodes.REFUSED_STREAM)
                return
            self.streams[sid] = H2Stream(event.headers)
            self.answering.add(sid)
            self.received += 1
            if self.shop.goaway_after and self.received == self.shop.goaway_after:
                self.last_id = sid
                self.out += self.conn.data_to_send()
                # Sent past h2, whose state machine allows no answer after a GOAWAY.
                self.out += self.h2.frame.GoAwayFrame(0, last_stream_id=sid).serialize()
        elif isinstance(event, ev.DataReceived):
            try:
                self.conn.acknowledge_received_data(event.flow_controlled_length, sid)
            except self.h2.exceptions.StreamClosedError:
                pass
            st = self.streams.get(sid)
            if st is not None and len(st.body) <= MAX_BODY:
                st.body += event.data
        elif isinstance(event, ev.StreamEnded):
            st = self.streams.get(sid)
            if st is not None and st.thread is None:
                st.thread = threading.Thread(target=self.answer, args=(sid, st), daemon=True)
                st.thread.start()
        elif isinstance(event, ev.StreamReset):
            st = self.streams.get(sid)
            if st is not None:
                st.gone = True
                if st.thread is None:
                    self.answering.discard(sid)
                    del self.streams[sid]
        elif isinstance(event, ev.ConnectionTerminated) and event.error_code:
            self.closed = True

    # -- a stream's thread -------------------------------------------------

    def queue(self):
        """Queues h2's output and wakes the connection's thread. REQUIRES: self.cond held."""
        self.out += self.conn.data_to_send()
        try:
            os.write(self.wake_w, b"w")
        except BlockingIOError:
            pass  # a wake-up is pending already

    def check(self, st):
        """Raises StreamGone when st can no longer be answered. REQUIRES: self.cond held."""
        if self.closed or st.gone:
            raise StreamGone()

    def pause(self, st, ms):
        deadline = time.monotonic() + ms / 1000.0
        with self.cond:
            while True:
                self.check(st)
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                self.cond.wait(left)

    def send_headers(self, sid, st, headers, end):
        with self.cond:
            self.check(st)
            self.conn.send_headers(sid, headers, end_stream=end)
            self.queue()

    def send_data(self, sid, st, data):
        """Sends data in frames as large as the flow-control windows, the frame
        size and the output queue allow, waiting for the client's window
        updates."""
        view = memoryview(data)
        while view:
            with self.cond:
                while True:
                    self.check(st)
                    window = self.conn.local_flow_control_window(sid)
                    if window > 0 and len(self.out) < H2_QUEUE_LIMIT:
                        break
                    self.cond.wait()
                n = min(window, self.conn.max_outbound_frame_size, len(view))
                self.conn.send_data(sid, view[:n].tobytes())
                self.queue()
            view = view[n:]

    def end_stream(self, sid, st):
        with self.cond:
            self.check(st)
            self.conn.end_stream(sid)
            self.queue()

    def reset_stream(self, sid, st):
        with self.cond:
            self.check(st)
            self.conn.reset_stream(sid, self.h2.errors.ErrorCodes.INTERNAL_ERROR)
            self.queue()

    def answer(self, sid, st):
        try:
            self.answer_request(sid, st)
        except StreamGone:
            pass
        except self.h2.exceptions.H2Error:
            # h2 refused what the route asked to send (say, a header it forbids).
            try:
                self.reset_stream(sid, st)
            except (StreamGone, self.h2.exceptions.H2Error):
                pass
        finally:
            with self.cond:
                self.answering.discard(sid)
                st.body = bytearray()
                self.cond.notify_all()
                self.queue()

    def answer_request(self, sid, st):
        pseudo = {n: v for n, v in st.headers if n.startswith(":")}
        headers = [(n, v) for n, v in st.headers if not n.startswith(":")]
        method = pseudo.get(":method", "")
        path = pseudo.get(":path", "")
        authority = pseudo.get(":authority") or Handler.header(headers, "host") or ""
        host = split_host(authority)
        body = bytes(st.body)
        record = self.handler.record
        if method == "CONNECT":
            record(method, authority, "HTTP/2", host, authority, headers, body)
            self.send_plain(sid, st, 405, "the shop tunnels only over HTTP/1.1\n")
            return
        if path.startswith("/__shop/"):
            status, text, ctype = self.shop.control(method, path, body)
            self.send_plain(sid, st, status, text, ctype=ctype)
            return
        token = object()
        refusal = self.shop.admit_request(token)
        record(method, path, "HTTP/2", host, path, headers, body)
        if self.shop.verbose:
            print("h2 %s %s %s" % (method, host, path), file=sys.stderr, flush=True)
        try:
            if refusal is not None:
                status, extra = refusal
                self.send_plain(sid, st, status, "too many requests at once\n",
                                head=method == "HEAD", extra=extra)
                return
            if self.shop.delay_all_ms:
                self.pause(st, self.shop.delay_all_ms)
            route = self.shop.find(host, path)
            if route is None:
                self.send_plain(sid, st, 404, "no route for %s %s\n" % (host, path),
                                head=method == "HEAD")
                return
            self.serve(sid, st, route, method == "HEAD")
        finally:
            self.shop.request_done(token)

    def send_plain(self, sid, st, status, text, head=False, ctype=TEXT_TYPE, extra=()):
        body = text.encode("utf-8")
        headers = [(":status", str(status)), ("content-type", ctype),
                   ("content-length", str(len(body)))]
        headers += [(n.lower(), v) for n, v in extra if n.lower() not in H2_DROPPED_HEADERS]
        self.send_headers(sid, st, headers, end=head or not body)
        if not head and body:
            self.send_data(sid, st, body)
            self.end_stream(sid, st)

    def serve(self, sid, st, route, head):
        if route.delay_ms:
            self.pause(st, route.delay_ms)
        if route.rst_stream:
            self.reset_stream(sid, st)
            return
        status = route.status
        size = route.body_length()
        no_body = head or status < 200 or status in (204, 304)
        names = {n.lower() for n, _ in route.headers}
        headers = [(":status", str(status))]
        headers += [(n.lower(), v) for n, v in route.headers
                    if n.lower() not in H2_DROPPED_HEADERS]
        if route.redirect is not None and "location" not in names:
            headers.append(("location", route.redirect))
        if "content-type" not in names and size:
            ext = os.path.splitext(route.path.split("?", 1)[0])[1].lower()
            headers.append(("content-type", CONTENT_TYPES.get(ext, "application/octet-stream")))
        if (route.gzip or route.deflate) and "content-encoding" not in names:
            headers.append(("content-encoding", "gzip" if route.gzip else "deflate"))
        # Without a length (no_length, chunked) the end of the stream ends the body.
        if (not route.chunked and not route.no_length and "content-length" not in names
                and not (status < 200 or status in (204, 304))):
            announced = route.content_length if route.content_length is not None else size
            headers.append(("content-length", str(announced)))
        # header_pad counts the header block as HTTP/1.1 lines would be.
        block = len("HTTP/2 %d\r\n" % status) + sum(len(n) + len(v) + 4
                                                      for n, v in headers[1:])
        n = 0
        while block + 2 <= route.header_pad:
            room = route.header_pad - block - 2
            filler = ("x-pad-%d" % n, "p" * max(1, min(1000, room - 12)))
            headers.append(filler)
            block += len(filler[0]) + len(filler[1]) + 4
            n += 1
        self.send_headers(sid, st, headers, end=no_body)
        if no_body:
            return
        reset_at, stall_at = route.cuts(size)
        cut = reset_at if reset_at is not None else stall_at
        pieces = route.body_pieces()
        if route.drip_ms is not None:
            pieces = regroup(pieces, route.drip_bytes)
        sent = 0
        for i, piece in enumerate(pieces):
            if i and route.drip_ms is not None:
                self.pause(st, route.drip_ms)
            if cut is not None and sent <= cut < sent + len(piece):
                k = cut - sent
                self.send_data(sid, st, piece[:k])
                if reset_at is not None:
                    self.reset_stream(sid, st)
                    return
                self.pause(st, route.stall_ms)
                piece = piece[k:]
                sent += k
            self.send_data(sid, st, piece)
            sent += len(piece)
        self.end_stream(sid, st)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, shop, tls):
        """tls: None for plain HTTP, else the SSL contexts (HTTP/1.1 only,
        h2 and HTTP/1.1) of tls_contexts."""
        super().__init__(address, Handler)
        self.shop = shop
        self.tls = tls
        self.scheme = "https" if tls else "http"
        # Each accepted socket's (connection number, admitted) until its
        # handler takes them.
        self.accepted = {}

    def handshake(self, sock):
        """The TLS socket over sock once its handshake is done (10 s at most);
        the http2 setting of the moment decides what it offers."""
        sock.settimeout(10.0)
        tls = self.tls[1] if self.shop.http2 else self.tls[0]
        sock = tls.wrap_socket(sock, server_side=True)
        sock.settimeout(IDLE_TIMEOUT)
        return sock

    def start_serially(self, request, client_address):
        """serial_handshakes: the connection's start, in the accepting thread.
        The socket to serve, or None when the connection ended meanwhile."""
        try:
            self.shop.connect_wait(client_address)
            if self.tls is None:
                select.select([request], [], [], 10.0)
                return request
            return self.handshake(request)
        except (OSError, ssl.SSLError, ValueError):
            return None

    def process_request(self, request, client_address):
        # Numbered, and a TLS connection counted against max_connections,
        # in the order the connections are accepted, before any handler runs.
        conn_id = self.shop.next_conn()
        admitted = self.shop.admit_conn(conn_id) if self.tls is not None else False
        started = None
        if self.shop.serial_handshakes and (admitted or self.tls is None):
            started = self.start_serially(request, client_address)
            if started is None:
                self.shop.close_conn(conn_id)
                self.shutdown_request(request)
                return
        self.accepted[request] = (conn_id, admitted, started)
        super().process_request(request, client_address)

    def handle_error(self, request, client_address):
        if self.shop.verbose:
            super().handle_error(request, client_address)


# The names every certificate of the shop is made for.
SHOP_NAMES = ("subjectAltName=DNS:quorvel.example,DNS:*.quorvel.example,"
              "DNS:localhost,IP:127.0.0.1")


def run_openssl(cmd, cwd=None):
    try:
        done = subprocess.run(["openssl"] + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60, cwd=cwd)
    except FileNotFoundError:
        sys.exit("shop.py: the openssl command is missing (Debian package openssl)")
    if done.returncode != 0:
        sys.exit("shop.py: openssl failed: " + done.stderr.decode("utf-8", "replace"))


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    run_openssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "2", "-subj", "/CN=quorvel.example", "-addext", SHOP_NAMES,
                 "-keyout", key, "-out", cert])
    return cert, key


def make_expired_certificate(folder):
    """A self-signed certificate for the shop's names that expired in 2020:
    openssl ca is the one command that takes explicit dates."""
    work = os.path.join(folder, "expired")
    os.mkdir(work)
    key = os.path.join(work, "key.pem")
    cert = os.path.join(work, "cert.pem")
    with open(os.path.join(work, "index.txt"), "w"):
        pass
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("01\n")
    with open(os.path.join(work, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nserial = serial\n"
                "new_certs_dir = .\ndefault_md = sha256\npolicy = p\ncopy_extensions = copy\n"
                "[p]\ncommonName = supplied\n")
    run_openssl(["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-subj", "/CN=quorvel.example", "-addext", SHOP_NAMES,
                 "-keyout", key, "-out", "request.csr"], cwd=work)
    run_openssl(["ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", key,
                 "-in", "request.csr", "-startdate", "20200101000000Z",
                 "-enddate", "20200102000000Z", "-out", cert], cwd=work)
    return cert, key


def tls_contexts(cert, key):
    """Two server contexts for a certificate: the first offers only
    http/1.1 in ALPN, the second h2 as well."""
    contexts = []
    for protocols in (["http/1.1"], ["h2", "http/1.1"]):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        ctx.set_alpn_protocols(protocols)
        contexts.append(ctx)
    return tuple(contexts)


def main():
    ap = argparse.ArgumentParser(description="Local stand-in for the Quorvel shop.")
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--http-port", type=int, default=0)
    ap.add_argument("--https-port", type=int, default=0)
    ap.add_argument("--routes", help="a JSON file of routes to load at start-up")
    ap.add_argument("--verbose", action="store_true", help="log each request to stderr")
    ap.add_argument("--no-stdin", action="store_true",
                    help="ignore standard input; run until SIGTERM or Ctrl-C")
    args = ap.parse_args()

    folder = tempfile.mkdtemp(prefix="qv-testshop-")

    def cleanup(*_):
        shutil.rmtree(folder, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, cleanup)
    signal.signal(signal.SIGINT, cleanup)
    try:
        cert, key = make_certificate(folder)
        tls = tls_contexts(cert, key)
        expired_cert, expired_key = make_expired_certificate(folder)
        expired_tls = tls_contexts(expired_cert, expired_key)
        shop = Shop(args.verbose)
        if args.routes:
            try:
                with open(args.routes, "rb") as f:
                    shop.add_routes(json.loads(f.read().decode("utf-8")),
                                    os.path.dirname(os.path.abspath(args.routes)))
            except (OSError, ValueError) as e:
                sys.exit("shop.py: routes file %s: %s" % (args.routes, e))
        plain = Server((args.bind, args.http_port), shop, None)
        secure = Server((args.bind, args.https_port), shop, tls)
        expired = Server((args.bind, 0), shop, expired_tls)
    except BaseException:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    shop.ports = {"http": plain.server_address[1], "https": secure.server_address[1]}
    for server in (plain, secure, expired):
        threading.Thread(target=server.serve_forever, args=(0.5,), daemon=True).start()
    sys.stdout.write(json.dumps({"http": shop.ports["http"], "https": shop.ports["https"],
                                 "cert": cert, "https_expired": expired.server_address[1],
                                 "expired_cert": expired_cert}) + "\n")
    sys.stdout.flush()

    if args.no_stdin:
        while True:
            signal.pause()
    # Runs until the parent closes our standard input (or dies).
    try:
        while os.read(sys.stdin.fileno(), 4096):
            pass
    except OSError:
        pass
    cleanup()


if __name__ == "__main__":
    main()
