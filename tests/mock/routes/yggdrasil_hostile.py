"""Authentication servers that answer in ways a player's launcher must not trust.

    /ygg-hostile/TOKEN/FORM/ACTION

ACTION is authenticate, validate or refresh (POST). Validate answers that
the token is no longer taken (403), or an error form's error. FORM picks the
reply of the other two;
every well-formed one lists one profile (as availableProfiles for
authenticate, selectedProfile for refresh) with the fields below, and
anything not named keeps the ordinary value:

    nul-name       the name holds an escaped NUL ("Ste\\u0000ve")
    nul-token      the access token holds an escaped NUL
    ctl-name       the name holds escaped control characters (SOH, ESC)
    newline-id     the profile id holds an escaped line break and an option
    raw-ctl-client the client token holds a raw TAB (no JSON reader takes it)
    escaped        the name is Chinese, sent as \\u escapes only (ensure_ascii)
    many-N         a well-formed reply listing N profiles (Player0, Player1, ...),
                   compact: up to about 2,100 fit the reply's 128 KiB cap
    empty-N        a reply listing N empty profiles ({})
    kind-F-S       field F (name, id, access, client) is S: number (3), object
                   ({}), array (["Steve"]), true, or long (one character longer
                   than any of its kind: a name or id of 256 characters, a
                   token of 16 KiB + 1)
    unheld-F-S     field F holds a character code page 936 lacks: S is raw
                   (Łukasz in UTF-8), escaped (\u0141ukasz), emoji (😀Steve in
                   UTF-8) or emojiesc (the same as \ud83d\ude00Steve)
    profiles-S     the profile list is S: number (3), string ("Steve"), items
                   (an array of the number 3), object (availableProfiles an
                   object: a list for a login, one profile for a renewal)
    error-S        an error reply (403) whose error is S: number (3), object
                   ({}), array ([1]), unheld (Łukasz in UTF-8), null (and the
                   errorMessage the number 7)
    twice-F        field F (name, id, access, client) is sent twice in its
                   object, first as usual, then as another text ("Alex", ...)
    blank-F        field F (name, id, access, client) is the empty string
    id-S           the profile id is S: short ("1f0e"), nonhex (32 letters
                   g), dashed (the usual id in the 8-4-4-4-12 form), upper
                   (the usual id in capitals), spaced (32 hex digits and a
                   space)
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
    m = re.fullmatch(r"blank-(name|id|access|client)", form)
    if m:
        f[m.group(1)] = ""
    m = re.fullmatch(r"id-(short|nonhex|dashed|upper|spaced)", form)
    if m:
        f["id"] = {"short": ID[:4], "nonhex": "g" * 32,
                   "dashed": "-".join([ID[:8], ID[8:12], ID[12:16], ID[16:20], ID[20:]]),
                   "upper": ID.upper(), "spaced": ID + " "}[m.group(1)]
    return f


# The second value of a field sent twice.
TWICE = {"name": ("name", NAME, "Alex"), "id": ("id", ID, "2a2b2c2d2e2f40418293a4b5c6d7e8f9"),
         "access": ("accessToken", ACCESS, "ffff"), "client": ("clientToken", CLIENT, "eeee")}


KIND = {"number": 3, "object": {}, "array": ["Steve"], "true": True}
LONG = {"name": 256, "id": 256, "access": (16 << 10) + 1, "client": (16 << 10) + 1}
UNHELD = {"raw": ("\u0141ukasz", False), "escaped": ("\u0141ukasz", True),
          "emoji": ("\U0001F600Steve", False), "emojiesc": ("\U0001F600Steve", True)}
PROFILES = {"number": 3, "string": "Steve", "items": [3]}
ERRORS = {"number": 3, "object": {}, "array": [1], "unheld": "\u0141ukasz", "null": None}


def _reply(form, action):
    f = _fields(form)
    ascii_only = True
    m = re.fullmatch(r"kind-(name|id|access|client)-(number|object|array|true|long)", form)
    if m:
        field, shape = m.groups()
        f[field] = "x" * LONG[field] if shape == "long" else KIND[shape]
    m = re.fullmatch(r"unheld-(name|id|access|client)-(raw|escaped|emoji|emojiesc)", form)
    if m:
        f[m.group(1)], ascii_only = UNHELD[m.group(2)]
    m = re.fullmatch(r"error-(\w+)", form)
    if m:
        body = {"error": ERRORS[m.group(1)], "errorMessage": 7 if m.group(1) == "null" else "Invalid token."}
        return Reply(403, JSON_TYPE, json.dumps(body, ensure_ascii=False).encode("utf-8"))
    profile = {"name": f["name"], "id": f["id"]}
    body = {"accessToken": f["access"], "clientToken": f["client"]}
    m = re.fullmatch(r"many-(\d+)", form)
    if m:
        body["availableProfiles"] = [{"name": "Player%d" % i, "id": "%032x" % i}
                                     for i in range(min(int(m.group(1)), 100000))]
        return Reply(200, JSON_TYPE, json.dumps(body, separators=(",", ":")))
    m = re.fullmatch(r"empty-(\d+)", form)
    if m:
        body["availableProfiles"] = [{}] * min(int(m.group(1)), 100000)
        return Reply(200, JSON_TYPE, json.dumps(body, separators=(",", ":")))
    m = re.fullmatch(r"profiles-(number|string|items|object)", form)
    if m:
        listed = {"Steve": profile} if m.group(1) == "object" else PROFILES[m.group(1)]
        if m.group(1) == "object" and action == "refresh":
            listed = profile
        body["availableProfiles"] = listed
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
    text = json.dumps(body, ensure_ascii=ascii_only)
    m = re.fullmatch(r"twice-(name|id|access|client)", form)
    if m:
        key, first, second = TWICE[m.group(1)]
        once = json.dumps({key: first})[1:-1]
        text = text.replace(once, once + ", " + json.dumps({key: second})[1:-1])
    if form == "raw-ctl-client":
        text = text.replace(CLIENT, CLIENT[:8] + "\t" + CLIENT[8:])
    if form == "gzip":
        return Reply(200, JSON_TYPE + [("Content-Encoding", "gzip")], gzip.compress(text.encode()))
    return Reply(200, JSON_TYPE, text.encode("utf-8"))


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
        # No token is taken any more, so a check before a launch goes on to
        # the renewal, where each form's answer comes; the error forms
        # answer with their error.
        if form.startswith("error-"):
            return _reply(form, action)
        return Reply(403, JSON_TYPE, json.dumps({"error": "ForbiddenOperationException",
                                                 "errorMessage": "Invalid token."}))
    return _reply(form, action)
