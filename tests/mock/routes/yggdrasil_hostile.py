"""Authentication servers that answer in ways a player's launcher must not trust.

    /ygg-hostile/TOKEN/FORM/ACTION

ACTION is authenticate, validate or refresh (POST). FORM picks the reply;
every well-formed one lists one profile (as availableProfiles for
authenticate, selectedProfile for refresh) with the fields below, and
anything not named keeps the ordinary value:

    nul-name       the name holds an escaped NUL ("Ste\\u0000ve")
    nul-token      the access token holds an escaped NUL
    ctl-name       the name holds escaped control characters (SOH, ESC)
    newline-id     the profile id holds an escaped line break and an option
    raw-ctl-client the client token holds a raw TAB (no JSON reader takes it)
    escaped        the name is Chinese, sent as \\u escapes only (ensure_ascii)
    many-N         a well-formed reply listing N profiles (Player0, Player1, ...)
    no-name        the profile has no name
    no-id          the profile has no id
    empty-profile  the profile is an empty object
    null-profile   the profile is null
    no-profile     the reply lists no profile at all (no availableProfiles, no
                   selectedProfile)
    no-token       the reply has no accessToken
    gzip           the ordinary reply packed with gzip, sent with
                   "Content-Encoding: gzip" though nobody asked for it
    oversize       a well-formed error reply of 6 MB
    brackets-N     N bytes of "[" (chunked, no length), written as fast as the
                   client takes them; the server stops at the first failed write
"""

import gzip
import json
import re

from mock_core import Reply, route

NAME = "Steve"
ID = "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f"
ACCESS = "0123456789abcdef0123456789abcdef"
CLIENT = "fedcba9876543210fedcba9876543210"

JSON_TYPE = [("Content-Type", "application/json; charset=utf-8")]


def _fields(form):
    f = {"name": NAME, "id": ID, "access": ACCESS, "client": CLIENT}
    if form == "nul-name":
        f["name"] = "Ste\u0000ve"
    elif form == "nul-token":
        f["access"] = "abc\u0000def"
    elif form == "ctl-name":
        f["name"] = "Steve\u0001\u001b[31m"
    elif form == "newline-id":
        f["id"] = ID + "\n--demo"
    elif form == "escaped":
        f["name"] = "\u5f20\u4e09"
    return f


def _reply(form, action):
    f = _fields(form)
    profile = {"name": f["name"], "id": f["id"]}
    body = {"accessToken": f["access"], "clientToken": f["client"]}
    m = re.fullmatch(r"many-(\d+)", form)
    if m:
        body["availableProfiles"] = [{"name": "Player%d" % i, "id": "%032x" % i}
                                     for i in range(min(int(m.group(1)), 100000))]
        return Reply(200, JSON_TYPE, json.dumps(body))
    if form == "no-name":
        del profile["name"]
    elif form == "no-id":
        del profile["id"]
    elif form == "empty-profile":
        profile = {}
    elif form == "null-profile":
        profile = None
    elif form == "no-token":
        del body["accessToken"]
    if form != "no-profile":
        if action == "authenticate":
            body["availableProfiles"] = [profile]
        body["selectedProfile"] = profile
    # json.dumps escapes every control character and, with ensure_ascii,
    # every character outside ASCII.
    text = json.dumps(body, ensure_ascii=True)
    if form == "raw-ctl-client":
        text = text.replace(CLIENT, CLIENT[:8] + "\t" + CLIENT[8:])
    if form == "gzip":
        return Reply(200, JSON_TYPE + [("Content-Encoding", "gzip")], gzip.compress(text.encode()))
    return Reply(200, JSON_TYPE, text)


def _brackets(size):
    def play(out, sock):
        out.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                  b"Connection: close\r\n\r\n")
        block = b"[" * 65536
        sent = 0
        try:
            while sent < size:
                n = min(len(block), size - sent)
                out.write(b"%x\r\n" % n + block[:n] + b"\r\n")
                out.flush()
                sent += n
            out.write(b"0\r\n\r\n")
            out.flush()
        except OSError:
            pass  # the client stopped reading: what it should do

    return Reply(raw=play)


@route(r"/ygg-hostile/(?P<tok>[^/]+)/(?P<form>[a-z0-9-]+)/(?P<action>authenticate|validate|refresh)",
       methods=["POST"])
def hostile_auth(req, tok, form, action):
    m = re.fullmatch(r"brackets-(\d+)", form)
    if m:
        return _brackets(min(int(m.group(1)), 200 << 20))
    if form == "oversize":
        return Reply(200, JSON_TYPE, json.dumps({"error": "Oversize", "errorMessage": "x" * (6 << 20)}))
    if action == "validate":
        return Reply(204)
    return _reply(form, action)
