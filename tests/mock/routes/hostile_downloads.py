"""Servers that attack a file download, each bounded so that a client that
never gives up shows up as a failed test, not as a server thread for ever.

Every path holds the test's token; the routes that stream keep a state per
token that the test reads back, so a test can tell whether the client hung
up (the download gave up by itself) or the server ran out of its limit.

    /hostile-dl/<tok>/loop/<n>?hops=H        302 to loop/<n+1> until n reaches H,
                                             then 200 "looped"
    /hostile-dl/<tok>/drip?size=N&limit=S    200 with Content-Length N (chunked
                                             with chunked=1), one byte a second
    /hostile-dl/<tok>/endless?limit=S        a chunked body as fast as it goes
    /hostile-dl/<tok>/zip?cut=1              a small zip archive, chunked; with
                                             cut, the last chunk is cut short and
                                             the connection closed
    /hostile-dl/<tok>/length/<value>         200 with "Content-Length: <value>"
                                             and 100 bytes
    /hostile-dl/<tok>/range/<first>          206 with "Content-Range: bytes
                                             <first>-<first+99>/<first+100>"
    /hostile-dl/<tok>/drip-file/<n>/<any>    200 with Content-Length n, one byte a
                                             second (a library under a base address)
    /hostile-dl/<tok>/endless-declared/<n>   Content-Length n, a body as fast as it
                                             goes, without end
    /hostile-dl/<tok>/text/<json|xml>?cut=1  a description or logging configuration,
                                             chunked; with cut, cut inside the last chunk
    /hostile-dl/<tok>/padded/<kind>[/<any>]  a manifest or description padded with
                                             100 MB (mb=N) of "0,", chunked
    /hostile-dl/<tok>/manifest/<shape>/mc/game/version_manifest.json
                                             a version manifest of a broken shape
                                             (see _MANIFESTS)
    /hostile-dl/<tok>/description/<shape>    a version description whose client
                                             jar is named in a broken shape (see
                                             _DESCRIPTIONS)
    /hostile-dl/<tok>/_state                 "<state> <bytes sent>": state is
                                             sending, client-closed or limit
"""

import io
import json
import socket
import ssl
import threading
import time
import zipfile

from mock_core import Reply, route

_lock = threading.Lock()
_states = {}


def _set(tok, state, sent):
    with _lock:
        _states[tok] = (state, sent)


def _limit(req, default=30.0):
    try:
        return min(120.0, float(req.arg("limit", default)))
    except ValueError:
        return default


def _client_gone(sock):
    """True once the client has closed its end (or reset it). A TLS socket
    cannot be peeked at: there a failed write tells."""
    if isinstance(sock, ssl.SSLSocket):
        return False
    try:
        sock.setblocking(False)
        try:
            data = sock.recv(1, socket.MSG_PEEK)
        finally:
            sock.setblocking(True)
        return data == b""
    except (BlockingIOError, InterruptedError):
        return False
    except OSError:
        return True


def _stream(tok, limit, pieces, step):
    """A raw reply: the pieces from `pieces()` (head first), one every `step`
    seconds, until they run out, the client hangs up or `limit` passes."""
    deadline = time.monotonic() + limit

    def play(out, sock):
        sent = 0
        _set(tok, "sending", 0)
        for i, piece in enumerate(pieces()):
            if time.monotonic() >= deadline:
                _set(tok, "limit", sent)
                return
            if i > 0 and _client_gone(sock):
                _set(tok, "client-closed", sent)
                return
            try:
                out.write(piece)
                out.flush()
            except OSError:
                _set(tok, "client-closed", sent)
                return
            if i > 0:
                sent += len(piece)
            if step:
                time.sleep(step)
        _set(tok, "done", sent)

    return Reply(raw=play)


@route(r"/hostile-dl/(?P<tok>[^/]+)/_state")
def state(req, tok):
    with _lock:
        st, sent = _states.get(tok, ("none", 0))
    return Reply(200, [("Content-Type", "text/plain")], "%s %d" % (st, sent))


@route(r"/hostile-dl/(?P<tok>[^/]+)/loop/(?P<n>\d+)")
def loop(req, tok, n):
    hops = int(req.arg("hops", "100"))
    n = int(n)
    if n >= hops:
        return Reply(200, [("Content-Type", "application/octet-stream")], "looped")
    return Reply(302, [("Location", "/hostile-dl/%s/loop/%d?hops=%d" % (tok, n + 1, hops))], "again")


@route(r"/hostile-dl/(?P<tok>[^/]+)/drip")
def drip(req, tok):
    size = int(req.arg("size", "20000"))
    chunked = req.arg("chunked", "0") == "1"

    def pieces():
        if chunked:
            yield b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
            for _ in range(size):
                yield b"1\r\nd\r\n"
        else:
            yield (b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n"
                   % size)
            for _ in range(size):
                yield b"d"

    return _stream(tok, _limit(req), pieces, 1.0)


@route(r"/hostile-dl/(?P<tok>[^/]+)/endless")
def endless(req, tok):
    chunk = b"%x\r\n" % 65536 + b"e" * 65536 + b"\r\n"

    def pieces():
        yield b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
        while True:
            yield chunk

    return _stream(tok, _limit(req), pieces, 0)


def _chunked_reply(ctype, data, step, cut):
    """`data` chunked in `step` bytes; with `cut` the last chunk's size says
    more than follows and the connection is closed inside it."""

    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Type: " + ctype.encode() +
                  b"\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
        for at in range(0, len(data), step):
            part = data[at:at + step]
            if cut and at + step >= len(data):
                out.write(b"%x\r\n" % len(part) + part[: len(part) // 2])
                out.flush()
                sock.shutdown(socket.SHUT_RDWR)
                return
            out.write(b"%x\r\n" % len(part) + part + b"\r\n")
        out.write(b"0\r\n\r\n")
        out.flush()

    return Reply(raw=play)


def _small_zip():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n")
        for i in range(8):
            # Text that does not compress away, so the archive spans chunks.
            z.writestr("data/part%d.txt" % i, "".join("%d:%d;" % (i, (j * 7919) % 10007) for j in range(400)))
    return buf.getvalue()


@route(r"/hostile-dl/(?P<tok>[^/]+)/zip")
def zip_file(req, tok):
    data = _small_zip()
    cut = req.arg("cut", "0") == "1"

    return _chunked_reply("application/java-archive", data, 4096, cut)


@route(r"/hostile-dl/(?P<tok>[^/]+)/length/(?P<value>[^/]+)")
def length(req, tok, value):
    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                  + value.encode("latin-1") + b"\r\nConnection: close\r\n\r\n" + b"L" * 100)
        out.flush()

    return Reply(raw=play)


@route(r"/hostile-dl/(?P<tok>[^/]+)/range/(?P<first>\d+)")
def bad_range(req, tok, first):
    first_n = int(first)

    def play(out, sock):
        out.write(b"HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                  b"Content-Range: bytes %s-%d/%d\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"
                  % (first.encode(), first_n + 99, first_n + 100) + b"R" * 100)
        out.flush()

    return Reply(raw=play)


@route(r"/hostile-dl/(?P<tok>[^/]+)/drip-file/(?P<size>\d+)/.+")
def drip_file(req, tok, size):
    """A file at any path under it (a library's address is a base and the
    library's path): Content-Length `size`, one byte a second, for at most
    60 s."""
    n = int(size)

    def pieces():
        yield (b"HTTP/1.1 200 OK\r\nContent-Type: application/java-archive\r\nContent-Length: %d\r\n\r\n" % n)
        for _ in range(n):
            yield b"d"

    return _stream(tok, 60.0, pieces, 1.0)


@route(r"/hostile-dl/(?P<tok>[^/]+)/endless-declared/(?P<length>\d+)")
def endless_declared(req, tok, length):
    """Declares `length` bytes and sends as fast as it goes, until the
    client hangs up or `limit` passes."""
    block = b"e" * 65536

    def pieces():
        yield (b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %s\r\n\r\n"
               % length.encode())
        while True:
            yield block

    return _stream(tok, _limit(req), pieces, 0)


_TEXTS = {
    "json": ("application/json",
             b'{"id":"cut","type":"release","libraries":[' +
             b",".join(b'{"name":"org.example:part%d:1.0"}' % i for i in range(300)) + b"]}"),
    "xml": ("text/xml",
            b'<?xml version="1.0" encoding="UTF-8"?>\n<Configuration status="WARN">\n  <Appenders>\n' +
            b"".join(b'    <Console name="C%d" target="SYSTEM_OUT"><PatternLayout pattern="[%%d] %d"/></Console>\n'
                     % (i, i) for i in range(200)) +
            b"  </Appenders>\n</Configuration>\n"),
}


@route(r"/hostile-dl/(?P<tok>[^/]+)/text/(?P<kind>json|xml)")
def cut_text(req, tok, kind):
    """A description (json) or logging configuration (xml), chunked; with
    cut=1 the last chunk is cut short and the connection closed, which
    Wine's WinInet reports as a whole body."""
    ctype, data = _TEXTS[kind]
    cut = req.arg("cut", "0") == "1"

    return _chunked_reply(ctype, data, 1024, cut)


@route(r"/hostile-dl/(?P<tok>[^/]+)/padded/(?P<kind>manifest|description)(?:/.*)?")
def padded(req, tok, kind):
    """A manifest or version description padded with `mb` megabytes (100
    unless given) of "0,", chunked, as fast as it goes. Any path may follow
    (a host setting can point at it)."""
    mb = int(req.arg("mb", "100"))
    head = b'{"versions":[' if kind == "manifest" else b'{"id":"p","downloads":{"client":{"url":"http://x/c.jar"}},"pad":['
    block = b"0," * 32768

    def pieces():
        yield b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
        yield b"%x\r\n" % len(head) + head + b"\r\n"
        for _ in range(mb * 16):
            yield b"%x\r\n" % len(block) + block + b"\r\n"
        tail = b"0]}"
        yield b"%x\r\n" % len(tail) + tail + b"\r\n0\r\n\r\n"

    return _stream(tok, _limit(req, 300.0), pieces, 0)


def _entry(vid, **odd):
    entry = {"id": vid, "type": "release", "url": "https://localhost/v/%s.json" % vid,
             "time": "2023-06-01T10:00:00+00:00", "releaseTime": "2023-06-01T09:00:00+00:00"}
    entry.update(odd)
    return entry


# mixed: good versions among versions whose id, address, type or time is no
# text the launcher holds as sent (each of those is left out); the other
# shapes are broken as a whole.
_MANIFESTS = {
    "mixed": json.dumps({"versions": [
        _entry("good-1"),
        _entry("x", id=3),
        _entry("x", id={"id": "1.20"}),
        _entry("x", id=["1.20"]),
        _entry("", ),
        _entry("bad\u0001ctl"),
        _entry("\u0141odz"),
        _entry("\ud800lone"),
        _entry("good-2", type="snapshot"),
        _entry("nourl", url=7),
        _entry("emptyurl", url=""),
        _entry("typearray", type=["release"]),
        _entry("timenumber", releaseTime=20230601),
        {"type": "release", "url": "https://localhost/v/noid.json"},
        3,
        "good-3",
        None,
        _entry("good-3", type="old_alpha"),
    ]}, ensure_ascii=True),
    "twice": '{"versions":[{"id":"one","id":"two","type":"release","url":"https://localhost/v/one.json",'
             '"releaseTime":"2023"}]}',
    "nul": json.dumps({"versions": [_entry("good-1"), _entry("bad\u0000nul")]}),
    "trailing": '{"versions":[{"id":"good-1","type":"release","url":"https://localhost/v/g.json",'
                '"releaseTime":"2023"},]}',
    "object": json.dumps({"versions": {"good-1": _entry("good-1")}}),
    "string": json.dumps({"versions": "good-1"}),
    "array": json.dumps([_entry("good-1")]),
    "deep": '{"versions":[' + '[' * 5000 + ']' * 5000 + ',' + json.dumps(_entry("good-1")) + ']}',
    "none": json.dumps({"versions": []}),
}


def _shaped(table, shape):
    body = table.get(shape)
    if body is None:
        return Reply(404, [("Content-Type", "text/plain")], b"no such shape")
    return Reply(200, [("Content-Type", "application/json")], body.encode("utf-8"))


@route(r"/hostile-dl/(?P<tok>[^/]+)/manifest/(?P<shape>[a-z]+)/mc/game/version_manifest\.json")
def broken_manifest(req, tok, shape):
    return _shaped(_MANIFESTS, shape)


_JAR_URL = "https://localhost/c/client.jar"
_JAR_SHA1 = "0123456789abcdef0123456789abcdef01234567"


def _description_with(client, raw=None):
    text = json.dumps({"id": "d", "type": "release", "downloads": {"client": client}})
    return raw(text) if raw else text


# good: the jar named as a real description names it; nosha1: without a
# digest (a size only); the rest name its address, digest or size by
# something else than the text or number it is.
_DESCRIPTIONS = {
    "good": _description_with({"url": _JAR_URL, "sha1": _JAR_SHA1, "size": 7}),
    "nosha1": _description_with({"url": _JAR_URL, "size": 7}),
    "sha1number": _description_with({"url": _JAR_URL, "sha1": 1234, "size": 7}),
    "sha1object": _description_with({"url": _JAR_URL, "sha1": {"v": _JAR_SHA1}, "size": 7}),
    "sha1array": _description_with({"url": _JAR_URL, "sha1": [_JAR_SHA1], "size": 7}),
    "sha1empty": _description_with({"url": _JAR_URL, "sha1": "", "size": 7}),
    "urlnumber": _description_with({"url": 7, "sha1": _JAR_SHA1, "size": 7}),
    "sizetext": _description_with({"url": _JAR_URL, "sha1": _JAR_SHA1, "size": "7"}),
    "sizenegative": _description_with({"url": _JAR_URL, "sha1": _JAR_SHA1, "size": -7}),
    "sizefraction": _description_with({"url": _JAR_URL, "sha1": _JAR_SHA1, "size": 7.5}),
    "sha1twice": _description_with({"url": _JAR_URL, "sha1": _JAR_SHA1, "size": 7},
                                   lambda t: t.replace('"sha1": ', '"sha1": "%s", "sha1": ' % ("f" * 40))),
    "trailing": _description_with({"url": _JAR_URL, "sha1": _JAR_SHA1, "size": 7},
                                  lambda t: t.replace('"size": 7}', '"size": 7,}')),
}


@route(r"/hostile-dl/(?P<tok>[^/]+)/description/(?P<shape>[a-z0-9]+)")
def broken_description(req, tok, shape):
    return _shaped(_DESCRIPTIONS, shape)
