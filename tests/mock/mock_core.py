"""The loopback mock server's machinery: routes, replies and the request record.

A route is a function registered with @route(pattern, methods): it receives a
Request and the pattern's named groups, and returns a Reply. Route modules live
in routes/ and are imported at start-up, so a new server (a game server, a
mirror, an authentication service) is one new file there.
"""

import http.client
import re
import socket
import socketserver
import sys
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

ROUTES = []

# The connections now being answered, with their request targets, on every
# listener of this server: /_mock/hangup?contains=X ends those whose target
# holds X (a test program's own, once its test is over).
_LIVE_LOCK = threading.Lock()
_LIVE = {}  # connection socket -> request target


def hang_up(contains):
    """Shuts every live connection whose request target holds `contains`;
    their replies end as a client that went away ends them. The number shut."""
    with _LIVE_LOCK:
        chosen = [sock for sock, target in _LIVE.items() if contains and contains in target]
    for sock in chosen:
        try:
            socket.socket.shutdown(sock, socket.SHUT_RDWR)  # the plain socket under TLS too
        except OSError:
            pass
    return len(chosen)


def route(pattern, methods=None):
    """Registers a route for paths that match `pattern` in full."""
    allowed = {m.upper() for m in methods} if methods else None

    def register(fn):
        ROUTES.append((allowed, re.compile(pattern + r"\Z"), fn))
        return fn

    return register


class Request:
    """One request as it arrived."""

    def __init__(self, scheme, port, request_line, method, target, header_lines, body):
        self.scheme = scheme
        self.port = port
        self.request_line = request_line
        self.method = method
        self.target = target  # as sent: origin form, or absolute form through a proxy
        parts = urlsplit(target)
        self.path = parts.path or "/"
        self.query = parse_qs(parts.query, keep_blank_values=True)
        self.header_lines = header_lines  # raw "Name: value" lines in arrival order
        self.body = body

    def header(self, name, default=None):
        wanted = name.lower()
        for line in self.header_lines:
            key, sep, value = line.partition(":")
            if sep and key.strip().lower() == wanted:
                return value.strip()
        return default

    def arg(self, name, default=None):
        values = self.query.get(name)
        return values[0] if values else default

    def args(self, name):
        return self.query.get(name, [])


class Reply:
    """A scripted answer.

    headers are sent exactly as given, in order (names keep their case).
    Content-Length is added unless present, chunked or `content_length` is
    False. `chunked` sends the body in chunks of `chunk_size`; `cut_after`
    sends that many body bytes and then closes the connection; `pauses` is a
    list of (body offset, seconds): the server waits that long once it has
    sent that many body bytes. `drop` closes the connection without sending
    anything at all. `raw`, when given, is called as raw(out, sock) to write
    the whole reply itself (for servers that break the protocol); the
    connection closes after it.
    """

    def __init__(self, status=200, headers=(), body=b"", reason=None, chunked=False, chunk_size=8192,
                 cut_after=None, content_length=True, pauses=(), drop=False, raw=None):
        self.drop = drop
        self.raw = raw
        self.status = status
        self.reason = reason or http.client.responses.get(status, "Status")
        self.headers = list(headers)
        self.body = body.encode("utf-8") if isinstance(body, str) else bytes(body)
        self.chunked = chunked
        self.chunk_size = max(1, chunk_size)
        self.cut_after = cut_after
        self.content_length = content_length
        self.pauses = sorted(pauses)
        # Called once, just before the reply's last bytes go out (or when it
        # fails): a client that has read the whole reply may act on it at
        # once, and a count of replies in progress that dropped this one only
        # after the last write would, on a busy machine, still count it when
        # the client's next request arrives.
        self.on_finish = None

    def finish(self):
        fn, self.on_finish = self.on_finish, None
        if fn:
            fn()


class Record:
    """Every request that reached a route, in arrival order."""

    LIMIT = 20000

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []
        self.seq = 0

    def add(self, req):
        with self.lock:
            self.seq += 1
            self.entries.append((self.seq, req))
            if len(self.entries) > self.LIMIT:
                del self.entries[: len(self.entries) - self.LIMIT]

    def matching(self, contains):
        with self.lock:
            return [r for _, r in self.entries if contains in r.target]

    @staticmethod
    def dump(requests):
        """A format a test can read without a JSON parser: per request the
        request line, the header lines and the body with its length."""
        out = bytearray()
        for r in requests:
            out += b"request: " + r.request_line.encode("latin-1") + b"\n"
            out += b"scheme: " + r.scheme.encode() + b"\n"
            for line in r.header_lines:
                out += b"header: " + line.encode("latin-1") + b"\n"
            out += b"body: %d\n" % len(r.body)
            out += r.body + b"\n"
        return bytes(out)


class _LineTap:
    """Keeps the raw header lines while http.client parses them."""

    def __init__(self, f):
        self.f = f
        self.lines = []

    def readline(self, *args):
        line = self.f.readline(*args)
        self.lines.append(line)
        return line

    def __getattr__(self, name):
        return getattr(self.f, name)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this every small
    # reply waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True
    timeout = 120  # idle keep-alive connections do not live for ever

    def setup(self):
        self.server.activity(+1)
        super().setup()
        if self.server.verbose:
            self._trace("connected", "port %d" % self.server.server_address[1])

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.activity(-1)
            if self.server.verbose:
                self._trace("closed", "port %d" % self.server.server_address[1])

    def handle(self):
        try:
            if self.server.tls:
                self.request.do_handshake()
            super().handle()
        except (OSError, EOFError):
            pass  # the client went away, or refused our certificate

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def parse_request(self):
        tap = _LineTap(self.rfile)
        self.rfile = tap
        try:
            return super().parse_request()
        finally:
            self.rfile = tap.f
            self._raw_header_lines = [
                l.decode("latin-1").rstrip("\r\n") for l in tap.lines if l not in (b"\r\n", b"\n", b"")]

    def _read_body(self):
        if (self.headers.get("Transfer-Encoding") or "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _dispatch(self):
        self.server.activity(0)
        started = time.monotonic()
        if self.server.verbose:
            self._trace("arrived", self.requestline)
        body = self._read_body()
        req = Request("https" if self.server.tls else "http", self.server.server_address[1],
                      self.requestline, self.command, self.path, getattr(self, "_raw_header_lines", []), body)
        if req.path.startswith("/_mock/"):
            reply = self.server.control(req)
        else:
            self.server.record.add(req)
            reply = self._route(req)
        if (req.header("Connection") or "").lower() == "close" or self.request_version == "HTTP/1.0":
            self.close_connection = True
        outcome = "sent"
        with _LIVE_LOCK:
            _LIVE[self.request] = req.path
        try:
            self._send(req, reply)
        except OSError as e:
            outcome = "failed to send (%s)" % e
            self.close_connection = True
        finally:
            with _LIVE_LOCK:
                _LIVE.pop(self.request, None)
            reply.finish()
            if self.server.verbose:
                self._trace("%s %d after %.1f s" % (outcome, reply.status, time.monotonic() - started), self.requestline)

    def _trace(self, what, line):
        sys.stderr.write("%.3f %s:%d %s: %s\n" % (time.time(), self.client_address[0], self.client_address[1], what, line))
        sys.stderr.flush()

    def _route(self, req):
        for methods, pattern, fn in ROUTES:
            m = pattern.match(req.path)
            if m and (methods is None or req.method in methods):
                try:
                    return fn(req, **m.groupdict())
                except Exception:  # a broken route answers 500 with its trace
                    return Reply(500, [("Content-Type", "text/plain")], traceback.format_exc())
        return Reply(404, [("Content-Type", "text/plain")], "no route for " + req.path)

    def _send(self, req, reply):
        if reply.drop:
            self.close_connection = True
            reply.finish()
            self.request.shutdown(socket.SHUT_RDWR)
            return
        if reply.raw is not None:
            self.close_connection = True
            try:
                reply.raw(self.wfile, self.request)
                self.wfile.flush()
            except OSError:
                pass
            return
        names = {name.lower() for name, _ in reply.headers}
        head = ["HTTP/1.1 %d %s" % (reply.status, reply.reason)]
        head += ["%s: %s" % (name, value) for name, value in reply.headers]
        if reply.chunked:
            if "transfer-encoding" not in names:
                head.append("Transfer-Encoding: chunked")
        elif reply.content_length and "content-length" not in names:
            head.append("Content-Length: %d" % len(reply.body))
        if reply.cut_after is not None:
            self.close_connection = True
            if "connection" not in names:
                head.append("Connection: close")
        out = self.wfile
        head = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1")
        if req.method == "HEAD" or reply.status in (204, 304) or reply.status < 200:
            reply.finish()
            out.write(head)
            out.flush()
            return
        out.write(head)
        body = memoryview(reply.body)  # pieces without copies of a large body
        end = len(body) if reply.cut_after is None else min(reply.cut_after, len(body))
        # Pieces between pause points; each piece goes out whole (chunked
        # pieces in chunk_size parts).
        cuts = [0] + [min(max(0, o), end) for o, _ in reply.pauses] + [end]
        for i in range(len(cuts) - 1):
            piece = body[cuts[i]: cuts[i + 1]]
            if reply.chunked:
                piece = b"".join(b"%x\r\n" % len(part) + part + b"\r\n"
                                 for part in (piece[j: j + reply.chunk_size]
                                              for j in range(0, len(piece), reply.chunk_size)))
            if i == len(cuts) - 2 and (not reply.chunked or reply.cut_after is not None):
                reply.finish()
            out.write(piece)
            out.flush()
            if i < len(reply.pauses):
                time.sleep(reply.pauses[i][1])
        if reply.cut_after is not None:
            self.request.shutdown(socket.SHUT_RDWR)
            return
        if reply.chunked:
            reply.finish()
            out.write(b"0\r\n\r\n")
        out.flush()

    do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = do_DELETE = do_TRACE = do_CONNECT = do_PATCH = _dispatch


class MockServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # The listen backlog. Python's default of 5 is overrun when a dozen test
    # programs start parallel downloads while the accepting thread waits for
    # its turn on a busy machine: the kernel then drops the connections and
    # the clients retry them seconds later.
    request_queue_size = 256

    def __init__(self, address, record, context=None, verbose=False, on_activity=None):
        self.tls = context is not None
        self.context = context
        self.record = record
        self.verbose = verbose
        self.on_activity = on_activity
        super().__init__(address, Handler)

    def server_bind(self):
        # HTTPServer.server_bind looks up the host's full name, which can
        # take seconds without a resolver; loopback needs no name.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def get_request(self):
        sock, addr = super().get_request()
        if self.context:
            # The handshake runs on the connection's own thread.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def activity(self, delta):
        if self.on_activity:
            self.on_activity(delta)

    def control(self, req):
        name = req.path[len("/_mock/"):]
        if name == "ping":
            return Reply(200, [("Content-Type", "text/plain")], "pong")
        if name == "hangup":
            return Reply(200, [("Content-Type", "text/plain")], str(hang_up(req.arg("contains", ""))))
        if name == "record":
            return Reply(200, [("Content-Type", "application/octet-stream")],
                         Record.dump(self.record.matching(req.arg("contains", ""))))
        return Reply(404, [("Content-Type", "text/plain")], "unknown control " + name)


class Activity:
    """Counts open connections and the time of the last one, for the idle exit."""

    def __init__(self):
        self.lock = threading.Lock()
        self.open = 0
        self.last = time.monotonic()

    def __call__(self, delta):
        with self.lock:
            self.open += delta
            self.last = time.monotonic()

    def idle_for(self):
        with self.lock:
            return 0.0 if self.open > 0 else time.monotonic() - self.last
