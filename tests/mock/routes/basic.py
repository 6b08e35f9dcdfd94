"""General-purpose scripted replies for transport tests.

    /echo/...                 200 "ok"
    /reply?status=&reason=&header=Name:%20value&body=&chunked=1&cut=N&pad=N
                              exactly the status, headers (in order, names as
                              written) and body asked for; pad adds about N
                              bytes of X-Pad-<i> headers (lines of at most 1000)
    /bytes/N?seed=S&chunked=SIZE&cut=K&pause=OFFSET:SECONDS&pace=SECONDS
                              N deterministic bytes; X-Body-Sha1 is their SHA-1;
                              pause (repeatable) waits after OFFSET bytes, pace
                              spreads the body over that many seconds
    /gzip/N?seed=S            the same bytes gzip-encoded (Content-Encoding: gzip)
    /stall/SECONDS            answers only after that long
    /redirect/CODE?to=TARGET  a redirect to TARGET
"""

import gzip
import hashlib
import random
import threading
import time

from mock_core import Reply, route

_cache_lock = threading.Lock()
_cache = {}


def deterministic_bytes(n, seed):
    key = (n, seed)
    with _cache_lock:
        hit = _cache.get(key)
    if hit:
        return hit
    data = random.Random(seed).randbytes(n)
    entry = (data, hashlib.sha1(data).hexdigest())
    with _cache_lock:
        if len(_cache) >= 4:
            _cache.pop(next(iter(_cache)))
        _cache[key] = entry
    return entry


def _int(text, default=None):
    try:
        return int(text)
    except (TypeError, ValueError):
        return default


@route(r"/echo(/.*)?")
def echo(req, **_):
    return Reply(200, [("Content-Type", "text/plain")], "ok")


@route(r"/reply")
def reply(req):
    headers = []
    for line in req.args("header"):
        name, _, value = line.partition(":")
        headers.append((name, value.lstrip(" ")))
    pad = _int(req.arg("pad"), 0)
    for i in range(0, pad, 1000):
        headers.append(("X-Pad-%d" % (i // 1000), "p" * min(1000, pad - i)))
    return Reply(_int(req.arg("status"), 200), headers, req.arg("body", ""), reason=req.arg("reason"),
                 chunked=req.arg("chunked") is not None, cut_after=_int(req.arg("cut")))


@route(r"/bytes/(?P<n>\d+)")
def some_bytes(req, n):
    data, sha1 = deterministic_bytes(int(n), _int(req.arg("seed"), 1))
    chunk = _int(req.arg("chunked"))
    pauses = []
    for p in req.args("pause"):
        offset, _, seconds = p.partition(":")
        pauses.append((int(offset), float(seconds)))
    pace = float(req.arg("pace", 0))
    if pace > 0:
        steps = 10
        pauses += [(len(data) * i // steps, pace / steps) for i in range(steps)]
    return Reply(200, [("Content-Type", "application/octet-stream"), ("X-Body-Sha1", sha1)], data,
                 chunked=chunk is not None, chunk_size=chunk or 8192, cut_after=_int(req.arg("cut")),
                 pauses=pauses)


@route(r"/gzip/(?P<n>\d+)")
def gzipped(req, n):
    data, sha1 = deterministic_bytes(int(n), _int(req.arg("seed"), 1))
    return Reply(200, [("Content-Type", "application/octet-stream"), ("Content-Encoding", "gzip"),
                       ("X-Body-Sha1", sha1)], gzip.compress(data, 6))


@route(r"/stall/(?P<seconds>\d+(\.\d+)?)")
def stall(req, seconds, **_):
    time.sleep(float(seconds))
    return Reply(200, [("Content-Type", "text/plain")], "late")


@route(r"/redirect/(?P<code>\d+)")
def redirect(req, code):
    return Reply(int(code), [("Location", req.arg("to", "/echo/redirected"))], "moved")
