"""Skin services for the imaging tests.

Every route lives under /skins-mock/TOKEN/ so a test finds its own requests.

    .../official/session/minecraft/profile/UUID         session-service profile
    .../passport/SERVER/sessionserver/session/minecraft/profile/UUID
                                                        the same, passport form
    .../site/NAME.json                                  skin-site profile
    .../site/textures/HASH                              skin-site texture
    .../public/MinecraftSkins/NAME.png                  public site: a skin id
    .../public/skins/ID.png                             public site: the skin
    .../png/KIND                                        a picture of one kind

The UUID, NAME, HASH or ID picks the kind of picture the road ends in:
skin64 (64 x 64), skin32 (64 x 32), hd (128 x 128), wrongsize (64 x 48),
notpng (text), huge (a 64 x 64 PNG padded past 3 MiB). A profile UUID of
"noprops" has no properties; "urlarray", "valuearray", "urlnumber" and
"valuenumber" give a skin64 profile whose skin address or property value is
no text (an array holding it, a number); "urltwice" and "valuetwice" name
the address or the value twice, first a skin64 then a hd one; a site NAME of
"nomarker" has no default skin, "compact" names it without blanks
("default":"skin64"), "defaultnumber" names it by a number and
"defaulttwice" twice.

Pixel (x, y) of every picture is (x, y, 7, 255), so a test can tell the
picture it got.
"""

import base64
import json
import struct
import zlib

from mock_core import Reply, route

PNG = [("Content-Type", "image/png")]
JSON = [("Content-Type", "application/json")]


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def make_png(width, height):
    rows = b"".join(b"\x00" + b"".join(bytes((x & 0xFF, y & 0xFF, 7, 255)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(rows)) + _chunk(b"IEND", b""))


def picture(kind):
    if kind == "skin32":
        return Reply(200, PNG, make_png(64, 32))
    if kind == "hd":
        return Reply(200, PNG, make_png(128, 128))
    if kind == "wrongsize":
        return Reply(200, PNG, make_png(64, 48))
    if kind == "notpng":
        return Reply(200, [("Content-Type", "text/html")], b"<html>no skin here</html>")
    if kind == "huge":
        png = make_png(64, 64)
        # A valid picture with a private chunk that makes it oversized.
        return Reply(200, PNG, png[:-12] + _chunk(b"teXx", b"\x00" * (3 * 1024 * 1024)) + png[-12:])
    return Reply(200, PNG, make_png(64, 64))


def _profile(req, tok, uuid):
    if uuid == "noprops":
        return Reply(200, JSON, json.dumps({"id": uuid, "name": "x"}))
    host = req.header("Host")
    # urlarray, valuearray, urlnumber, valuenumber: the address or the
    # property value of a skin64 profile is no text (an array holding it, a
    # number).
    odd = ("urlarray", "valuearray", "urlnumber", "valuenumber", "urltwice", "valuetwice")
    kind = "skin64" if uuid in odd else uuid
    url = "http://%s/skins-mock/%s/png/%s" % (host, tok, kind)
    skin = [url] if uuid == "urlarray" else 7 if uuid == "urlnumber" else url
    textures = json.dumps({"timestamp": 1, "profileId": uuid, "textures": {"SKIN": {"url": skin}}})
    if uuid == "urltwice":
        hd = json.dumps(url[:-len(kind)] + "hd")
        textures = textures.replace(json.dumps(url), json.dumps(url) + ', "url": ' + hd)
    value = base64.b64encode(textures.encode()).decode()
    value = [value] if uuid == "valuearray" else 3 if uuid == "valuenumber" else value
    text = json.dumps({"id": uuid, "name": "x", "properties": [{"name": "textures", "value": value}]})
    if uuid == "valuetwice":
        other = json.dumps({"textures": {"SKIN": {"url": url[:-len(kind)] + "hd"}}})
        text = text.replace('"value": ', '"value": "%s", "value": ' % base64.b64encode(other.encode()).decode())
    return Reply(200, JSON, text)


@route(r"/skins-mock/(?P<tok>[^/]+)/official/session/minecraft/profile/(?P<uuid>[^/]+)")
def official(req, tok, uuid):
    return _profile(req, tok, uuid)


@route(r"/skins-mock/(?P<tok>[^/]+)/passport/(?P<server>[^/]+)/sessionserver/session/minecraft/profile/(?P<uuid>[^/]+)")
def passport(req, tok, server, uuid):
    return _profile(req, tok, uuid)


@route(r"/skins-mock/(?P<tok>[^/]+)/site/textures/(?P<hash>.*)")
def site_texture(req, tok, hash):
    if not hash:
        return Reply(200, [("Content-Type", "text/plain")], "textures root")
    return picture(hash)


@route(r"/skins-mock/(?P<tok>[^/]+)/site/(?P<name>[^/]+)\.json")
def site_profile(req, tok, name):
    if name == "nomarker":
        return Reply(200, JSON, json.dumps({"username": name, "skins": {}}))
    if name == "compact":
        return Reply(200, JSON, '{"username":"compact","skins":{"default":"skin64"}}')
    if name == "defaultnumber":
        return Reply(200, JSON, '{"username": "x", "skins": {"default": 7}}')
    if name == "defaulttwice":
        return Reply(200, JSON, '{"username": "x", "skins": {"default": "skin64", "default": "hd"}}')
    return Reply(200, JSON, '{"username": "%s", "skins": {"default": "%s"}}' % (name, name))


@route(r"/skins-mock/(?P<tok>[^/]+)/public/MinecraftSkins/(?P<name>[^/]+)\.png")
def public_id(req, tok, name):
    if name == "longid":
        return Reply(200, [("Content-Type", "text/plain")], "skin64skin64skin64")
    if name == "noid":
        return Reply(200, [("Content-Type", "text/plain")], "")
    return Reply(200, [("Content-Type", "text/plain")], name)


@route(r"/skins-mock/(?P<tok>[^/]+)/public/skins/(?P<id>[^/]+)\.png")
def public_skin(req, tok, id):
    return picture(id)


@route(r"/skins-mock/(?P<tok>[^/]+)/png/(?P<kind>[^/]+)")
def png(req, tok, kind):
    return picture(kind)


@route(r"/skins-mock/(?P<tok>[^/]+)/lookup/process\.php")
def lookup(req, tok):
    nid = req.arg("nid", "")
    method = req.arg("method", "")
    return Reply(200, [("Content-Type", "text/html")],
                 '<script>window.parent.skinurl="http://skins.example/%s/%s.png";</script>' % (method, nid))
