"""Servers that misbehave on purpose, for the request routines' hang checks.

Each route writes its reply itself, byte by byte where it matters, and
never runs longer than `limit` seconds (default 30), so a client that hangs
shows up as a late return in the test, not as a server thread for ever.

    /hostile/drip-body?limit=S        200, Content-Length 100000, then one byte a second
    /hostile/drip-headers?limit=S     the status line and headers one byte a second
    /hostile/many-headers?n=N         N (default 200000) header lines, then a short body
    /hostile/endless?limit=S          a chunked body that never ends (as fast as it goes)
    /hostile/huge-length              Content-Length: 1000000000000 and a short body
    /hostile/negative-length          Content-Length: -5 and a body
    /hostile/garbage                  "\\x00\\xff garbage..." instead of a status line
    /hostile/chunk-cut                a chunked body cut inside a chunk, then closed
    /hostile/short-keepalive?limit=S  Content-Length 1000, 500 bytes, the connection
                                      kept open and silent
    /hostile/loop/NAME                a redirect to itself, for ever
"""

import socket
import time

from mock_core import Reply, route


def _limit(req, default=30.0):
    try:
        return min(120.0, float(req.arg("limit", default)))
    except ValueError:
        return default


def _raw(play):
    """A reply written by `play(out, sock)`; the connection closes after it."""
    return Reply(raw=play)


def _bytes(*parts):
    """A reply of these bytes as they stand, written at once."""
    def play(out, sock):
        for part in parts:
            out.write(part)
        out.flush()

    return _raw(play)


def _drip(out, data, deadline, step=1.0):
    for i in range(len(data)):
        if time.monotonic() >= deadline:
            return
        out.write(data[i:i + 1])
        out.flush()
        time.sleep(step)


@route(r"/hostile/drip-body")
def drip_body(req):
    deadline = time.monotonic() + _limit(req)

    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n")
        out.flush()
        _drip(out, b"x" * 100000, deadline)

    return _raw(play)


@route(r"/hostile/drip-headers")
def drip_headers(req):
    deadline = time.monotonic() + _limit(req)

    def play(out, sock):
        head = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + b"X-Slow: " + b"s" * 100000 + b"\r\n\r\n"
        _drip(out, head, deadline)

    return _raw(play)


@route(r"/hostile/many-headers")
def many_headers(req):
    n = int(req.arg("n", "200000"))

    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n")
        line = b"X-Many: %d\r\n"
        batch = bytearray()
        for i in range(n):
            batch += line % i
            if len(batch) > 65536:
                out.write(bytes(batch))
                batch.clear()
        out.write(bytes(batch) + b"\r\nok")
        out.flush()

    return _raw(play)


@route(r"/hostile/endless")
def endless(req):
    deadline = time.monotonic() + _limit(req)

    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"%x\r\n" % 65536 + b"e" * 65536 + b"\r\n"
        while time.monotonic() < deadline:
            out.write(chunk)
        out.flush()

    return _raw(play)


@route(r"/hostile/huge-length")
def huge_length(req):
    return _bytes(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n" + b"h" * 1000)


@route(r"/hostile/negative-length")
def negative_length(req):
    return _bytes(b"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nnegative body")


@route(r"/hostile/garbage")
def garbage(req):
    return _bytes(b"\x00\xff garbage, not a reply at all\r\n\r\nmore garbage")


@route(r"/hostile/chunk-cut")
def chunk_cut(req):
    return _bytes(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                  b"%x\r\n" % 1000 + b"c" * 1000 + b"\r\n",
                  b"%x\r\n" % 1000 + b"c" * 500)


@route(r"/hostile/short-keepalive")
def short_keepalive(req):
    hold = _limit(req)

    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: keep-alive\r\n\r\n" + b"k" * 500)
        out.flush()
        end = time.monotonic() + hold
        sock.settimeout(0.5)
        while time.monotonic() < end:
            try:
                if not sock.recv(4096):
                    return  # the client gave up and closed
            except socket.timeout:
                pass
            except OSError:
                return

    return _raw(play)


@route(r"/hostile/loop/(?P<name>[^/]+)")
def loop(req, name):
    return Reply(302, [("Location", req.target)], "again")
