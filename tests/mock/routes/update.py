"""The launcher's update manifest and the executable it names.

    /update-mock/TOKEN/VERSION/Update/update.json?md5=DIGEST&introduce=TEXT
        the manifest: one entry naming VERSION, the release notes and the
        address of the executable below on the same listener; md5 is the
        executable's digest unless the query gives another
    /update-mock/TOKEN/new.exe     the new executable's bytes: a stand-in, or
        what a POST to the same address left for that token (a test that
        needs a program that really starts uploads one)
    /update-mock/TOKEN/big.exe?mb=N     a stand-in of N MiB (a pattern of
        every byte value), with its length; the manifest names it, and its
        digest, with exe=big&mb=N
"""

import hashlib
import json

from mock_core import Reply, route

NEW_EXE = b"MZ stand-in for the new launcher\r\n" * 64
_uploaded = {}


BIG_BLOCK = bytes(range(256)) * 4096  # 1 MiB


def _mebibytes(req):
    try:
        return max(0, min(1024, int(req.query.get("mb", ["1"])[0])))
    except ValueError:
        return 1


@route(r"/update-mock/(?P<tok>[^/]+)/big\.exe")
def big_exe(req, tok):
    mb = _mebibytes(req)

    def play(out, sock):
        try:
            out.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n"
                      b"Connection: close\r\n\r\n" % (mb * len(BIG_BLOCK)))
            for _ in range(mb):
                out.write(BIG_BLOCK)
            out.flush()
        except OSError:
            pass  # the client hung up

    return Reply(raw=play)


@route(r"/update-mock/(?P<tok>[^/]+)/new\.exe", methods=["POST"])
def upload_exe(req, tok):
    _uploaded[tok] = req.body
    return Reply(204)


@route(r"/update-mock/(?P<tok>[^/]+)/new\.exe")
def new_exe(req, tok):
    return Reply(200, [("Content-Type", "application/octet-stream")], _uploaded.get(tok, NEW_EXE))


@route(r"/update-mock/(?P<tok>[^/]+)/(?P<version>[^/]+)/Update/update\.json")
def manifest(req, tok, version):
    host = req.header("Host") or "localhost:%d" % req.port
    exe = "new.exe"
    digest = hashlib.md5(NEW_EXE).hexdigest()
    if req.query.get("exe", [""])[0] == "big":
        mb = _mebibytes(req)
        exe = "big.exe?mb=%d" % mb
        md5 = hashlib.md5()
        for _ in range(mb):
            md5.update(BIG_BLOCK)
        digest = md5.hexdigest()
    digest = req.query.get("md5", [digest])[0]
    entry = {"version": version, "force": "false",
             "introduce": req.query.get("introduce", ["修复了一些问题"])[0],
             "DownloadURL": "%s://%s/update-mock/%s/%s" % (req.scheme, host, tok, exe),
             "md5": digest}
    return Reply(200, [("Content-Type", "text/plain; charset=utf-8")],
                 json.dumps({"Update": [entry]}, ensure_ascii=False))
