"""Yggdrasil authentication servers: the official one, the unified-passport
service and an external authlib-injector server.

    /ygg/TOKEN/official/ACTION
    /ygg/TOKEN/passport/SERVER_ID/authserver/ACTION
    /ygg/TOKEN/ext/api/yggdrasil/authserver/ACTION

ACTION is authenticate, validate or refresh (POST, JSON body, Content-Type
application/json). TOKEN is the test's own; every request is in the record.
They speak the protocol as documented: authenticate answers accessToken,
clientToken, availableProfiles, selectedProfile and, on requestUser, user;
validate answers 204 for a live token; refresh answers new tokens with the
selected profile; errors are 403 (or 4xx) with error and errorMessage.

Replies are scripted by the user name (the part before "@") or by the access
token (the part before the first "-"):
    one, two, none   one profile, two profiles (one named in Chinese), none
    wrong (password) or bad   403 bad credentials
    webpage          200 HTML page "Whoops, looks like something went wrong."
    notfound         404 HTML page "404 Not Found"
    starts404        200 text beginning "404 Not Found"
    html500          500 HTML page
    close            the connection is closed without a reply
    stall            the reply comes only after 15 s
Tokens: a token issued by authenticate or refresh is live until refreshed;
    valid-...        always live; refresh gives a selectedProfile
    available-...    refresh lists two availableProfiles
    bare-...         refresh lists no profile at all
    emptylist-...    refresh lists an empty availableProfiles
    gzip-...         invalid for validate; refresh answers as for valid-, its
                     body packed with gzip ("Content-Encoding: gzip", though
                     the request asked for no packing)
    held-...         invalid for validate; refresh answers as for valid-, but
                     only once the test lets it go: GET /ygg/TOKEN/release
                     (or after 60 s), so a test can act while it waits
anything else is an invalid token.
"""

import gzip
import json
import threading
import time
import uuid

from mock_core import Reply, route

PROFILES = {
    "one": [("Steve", "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f")],
    "two": [("Alex", "2a2b2c2d2e2f40418293a4b5c6d7e8f9"), ("测试玩家", "3c3d3e3f404142434445464748494a4b")],
    "none": [],
}
# The Chinese name is the one a player could have; the rest look like Mojang ids.

_lock = threading.Lock()
_live = {}  # access token -> (server key, client token, profiles)

JSON_TYPE = [("Content-Type", "application/json; charset=utf-8")]


def _json(status, value):
    return Reply(status, JSON_TYPE, json.dumps(value, ensure_ascii=False))


def _error(status, error, message):
    return _json(status, {"error": error, "errorMessage": message})


def _scripted(word):
    """The reply forms that are not the protocol's."""
    if word == "webpage":
        return Reply(200, [("Content-Type", "text/html; charset=UTF-8")],
                     "<!DOCTYPE html>\n<html><head><title>Error</title></head><body>"
                     "<h1>Whoops, looks like something went wrong.</h1></body></html>")
    if word == "notfound":
        return Reply(404, [("Content-Type", "text/html")],
                     "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n"
                     "<center><h1>404 Not Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n")
    if word == "starts404":
        return Reply(200, [("Content-Type", "text/plain")], "404 Not Found: the requested resource")
    if word == "html500":
        return Reply(500, [("Content-Type", "text/html")],
                     "<html><head><title>500 Internal Server Error</title></head>"
                     "<body><h1>Internal Server Error</h1></body></html>")
    if word == "close":
        return Reply(drop=True)
    if word == "stall":
        time.sleep(15)
        return _json(200, {})
    return None


def _profile(p):
    return {"name": p[0], "id": p[1]}


def _issue(key, client, profiles):
    token = uuid.uuid4().hex
    with _lock:
        _live[token] = (key, client, profiles)
    return token


def _truthy(v):
    return v is True or v == "true"


def _authenticate(key, body):
    user = str(body.get("username", ""))
    word = user.split("@")[0]
    agent = body.get("agent")
    if not isinstance(agent, dict) or agent.get("name") != "Minecraft" or str(agent.get("version")) != "1":
        return _error(400, "IllegalArgumentException", "Invalid agent.")
    if word == "bad" or body.get("password") in ("wrong", None, "") or word not in PROFILES:
        return _error(403, "ForbiddenOperationException", "Invalid credentials. Invalid username or password.")
    profiles = PROFILES[word]
    client = body.get("clientToken") or uuid.uuid4().hex
    reply = {"accessToken": _issue(key, client, profiles), "clientToken": client,
             "availableProfiles": [_profile(p) for p in profiles]}
    if len(profiles) == 1:
        reply["selectedProfile"] = _profile(profiles[0])
    if _truthy(body.get("requestUser")):
        reply["user"] = {"id": uuid.uuid5(uuid.NAMESPACE_DNS, user).hex, "username": user, "properties": []}
    return _json(200, reply)


def _live_token(key, body):
    token = body.get("accessToken")
    if not isinstance(token, str):
        return None
    with _lock:
        entry = _live.get(token)
    if entry and entry[0] == key:
        client = body.get("clientToken")
        if client is None or client == entry[1]:
            return entry
    return None


def _validate(key, body):
    token = str(body.get("accessToken", ""))
    if token.startswith("valid-") or _live_token(key, body):
        return Reply(204)
    return _error(403, "ForbiddenOperationException", "Invalid token")


_gates = {}  # test token -> threading.Event that lets held refreshes answer


def _gate(tok):
    with _lock:
        return _gates.setdefault(tok, threading.Event())


def _refresh(key, body):
    token = str(body.get("accessToken", ""))
    word = token.split("-")[0]
    client = body.get("clientToken") or uuid.uuid4().hex
    entry = _live_token(key, body)
    if word == "held":
        _gate(key[1]).wait(60)
    if entry:
        with _lock:
            _live.pop(token, None)
        profiles = entry[2]
    elif word in ("valid", "held", "available", "bare", "emptylist", "gzip"):
        profiles = {"valid": PROFILES["one"], "held": PROFILES["one"], "gzip": PROFILES["one"],
                    "available": PROFILES["two"]}.get(word, [])
    else:
        return _error(403, "ForbiddenOperationException", "Invalid token.")
    reply = {"accessToken": _issue(key, client, profiles), "clientToken": client}
    if word == "available":
        reply["availableProfiles"] = [_profile(p) for p in profiles]
    elif word == "emptylist":
        reply["availableProfiles"] = []
    elif profiles and word != "bare":
        reply["selectedProfile"] = _profile(profiles[0])
    if _truthy(body.get("requestUser")):
        reply["user"] = {"id": uuid.uuid4().hex, "properties": []}
    if word == "gzip":
        return Reply(200, JSON_TYPE + [("Content-Encoding", "gzip")],
                     gzip.compress(json.dumps(reply, ensure_ascii=False).encode("utf-8")))
    return _json(200, reply)


ACTIONS = {"authenticate": _authenticate, "validate": _validate, "refresh": _refresh}


def _serve(req, key, action):
    content_type = (req.header("Content-Type") or "").split(";")[0].strip().lower()
    if content_type != "application/json":
        return _error(415, "Unsupported Media Type",
                      "The server is refusing to service the request because the entity of the request is in a "
                      "format not supported by the requested resource for the requested method")
    try:
        body = json.loads(req.body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return _error(400, "JsonParseException", "Malformed JSON body.")
    if not isinstance(body, dict):
        return _error(400, "IllegalArgumentException", "The request body must be an object.")
    word = str(body.get("username", "")).split("@")[0] if action == "authenticate" \
        else str(body.get("accessToken", "")).split("-")[0]
    return _scripted(word) or ACTIONS[action](key, body)


_ACTION = r"(?P<action>authenticate|validate|refresh)"


@route(r"/ygg/(?P<tok>[^/]+)/official/" + _ACTION, methods=["POST"])
def official(req, tok, action):
    return _serve(req, ("official", tok), action)


@route(r"/ygg/(?P<tok>[^/]+)/passport/(?P<server>[^/]+)/authserver/" + _ACTION, methods=["POST"])
def passport(req, tok, server, action):
    return _serve(req, ("passport", tok, server), action)


@route(r"/ygg/(?P<tok>[^/]+)/ext/api/yggdrasil/authserver/" + _ACTION, methods=["POST"])
def external(req, tok, action):
    return _serve(req, ("external", tok), action)


@route(r"/ygg/(?P<tok>[^/]+)/release", methods=["GET"])
def release(req, tok):
    _gate(tok).set()
    return Reply(200, [("Content-Type", "text/plain")], "released")
