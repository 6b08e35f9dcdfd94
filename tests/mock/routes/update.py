"""The launcher's update manifest and the executable it names.

    /update-mock/TOKEN/VERSION/Update/update.json?md5=DIGEST&introduce=TEXT
        the manifest: one entry naming VERSION, the release notes and the
        address of the executable below on the same listener; md5 is the
        executable's digest unless the query gives another
    /update-mock/TOKEN/new.exe     the new executable's bytes: a stand-in, or
        what a POST to the same address left for that token (a test that
        needs a program that really starts uploads one)
"""

import hashlib
import json

from mock_core import Reply, route

NEW_EXE = b"MZ stand-in for the new launcher\r\n" * 64
_uploaded = {}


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
    digest = req.query.get("md5", [hashlib.md5(NEW_EXE).hexdigest()])[0]
    entry = {"version": version, "force": "false",
             "introduce": req.query.get("introduce", ["修复了一些问题"])[0],
             "DownloadURL": "%s://%s/update-mock/%s/new.exe" % (req.scheme, host, tok),
             "md5": digest}
    return Reply(200, [("Content-Type", "text/plain; charset=utf-8")],
                 json.dumps({"Update": [entry]}, ensure_ascii=False))
