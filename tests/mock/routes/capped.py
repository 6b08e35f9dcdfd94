"""Replies sized around a reader's cap, for the caps of whole reads.

    /capped/<tok>/<kind>/<shape>/<n>[/<any>]?from=K&declared=D
        a <kind> document of exactly n bytes (padded inside a string; never
        less than the kind's bare document), sent as <shape>:
          length   Content-Length n
          chunked  chunked, no length
          lie      Content-Length D (default 64), then all n bytes, then the
                   connection closes
          gzip     Content-Encoding gzip with the compressed length (the body
                   expands to n)
        With from=K the token's first K-1 requests get the bare document
        instead: a server that answers a second request for the same address
        with something else. Any path may follow <n> (a host setting can
        point at it). Kinds:
          manifest     the update manifest, offering version 9.9.9
          description  a version description; its client jar is
                       /capped/<tok>/jar (size and SHA-1 given)
          news         the news list (one entry)
          list         a JSON list (the Java list)
          profile      a session profile
          auth         an authentication answer with one profile
          text         plain bytes
    /capped/<tok>/jar     the client jar the descriptions name
    /capped/<tok>/_count  how many documents the token has been sent
"""

import hashlib
import threading
import zlib

from mock_core import Reply, route

JAR = b"PK stand-in client jar\r\n" * 40
AUTH_ID = b"0123456789abcdef0123456789abcdef"
_lock = threading.Lock()
_counts = {}


def _frame(kind, req, tok):
    """(content type, head, tail) of a kind's document; the padding goes between."""
    host = req.header("Host") or "localhost:%d" % req.port
    if kind == "manifest":
        return ("application/json",
                b'{"Update":[{"version":"9.9.9","force":"false","introduce":"new","DownloadURL":'
                b'"https://localhost/x.exe","md5":"00"}],"pad":"', b'"}')
    if kind == "description":
        jar = ("%s://%s/capped/%s/jar" % (req.scheme, host, tok)).encode()
        return ("application/json",
                b'{"id":"capped","type":"release","downloads":{"client":{"url":"' + jar + b'","sha1":"' +
                hashlib.sha1(JAR).hexdigest().encode() + b'","size":' + str(len(JAR)).encode() +
                b'}},"pad":"', b'"}')
    if kind == "news":
        return ("application/json", b'[{"title":"t","classify":"c","time":"1","link":"http://x/","pad":"', b'"}]')
    if kind == "list":
        return ("application/json", b'[{"name":"jre","pad":"', b'"}]')
    if kind == "profile":
        return ("application/json", b'{"id":"0","name":"p","properties":[{"name":"textures","value":"', b'"}]}')
    if kind == "auth":
        return ("application/json",
                b'{"accessToken":"a","clientToken":"c","availableProfiles":[{"id":"' + AUTH_ID + b'","name":"n"}],'
                b'"selectedProfile":{"id":"' + AUTH_ID + b'","name":"n"},"pad":"', b'"}')
    return ("application/octet-stream", b"", b"")


def _pieces(head, tail, n, step=1 << 16):
    """The document's bytes in pieces, padded with "a" to n bytes."""
    yield head
    pad = max(0, n - len(head) - len(tail))
    block = b"a" * step
    while pad > 0:
        part = min(pad, step)
        yield block[:part]
        pad -= part
    yield tail


@route(r"/capped/(?P<tok>[^/]+)/jar")
def jar(req, tok):
    return Reply(200, [("Content-Type", "application/java-archive")], JAR)


@route(r"/capped/(?P<tok>[^/]+)/_count")
def count(req, tok):
    with _lock:
        return Reply(200, [("Content-Type", "text/plain")], str(_counts.get(tok, 0)))


@route(r"/capped/(?P<tok>[^/]+)/(?P<kind>[a-z]+)/(?P<shape>length|chunked|lie|gzip)/(?P<n>\d+)(?:/.*)?",
       methods=["GET", "POST"])
def capped(req, tok, kind, shape, n):
    n = int(n)
    with _lock:
        seen = _counts.get(tok, 0) + 1
        _counts[tok] = seen
    if seen < int(req.arg("from", "1")):
        n = 0
    ctype, head, tail = _frame(kind, req, tok)
    n = max(n, len(head) + len(tail))

    def play(out, sock):
        try:
            if shape == "chunked":
                out.write(b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nTransfer-Encoding: chunked\r\n\r\n" % ctype.encode())
                for piece in _pieces(head, tail, n):
                    if piece:
                        out.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                out.write(b"0\r\n\r\n")
            elif shape == "gzip":
                packer = zlib.compressobj(9, zlib.DEFLATED, 31)
                packed = b"".join(packer.compress(p) for p in _pieces(head, tail, n)) + packer.flush()
                out.write(b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Encoding: gzip\r\n"
                          b"Content-Length: %d\r\n\r\n" % (ctype.encode(), len(packed)) + packed)
            else:
                length = int(req.arg("declared", "64")) if shape == "lie" else n
                out.write(b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                          % (ctype.encode(), length))
                for piece in _pieces(head, tail, n):
                    out.write(piece)
            out.flush()
        except OSError:
            pass  # the client hung up: what a reader past its cap does

    return Reply(raw=play)
