"""A game download mirror: whole synthetic game versions in the three layouts
the launcher's source mapping knows.

    /mirror/<tok>/<layout>/<rest>

<tok> is the test's token (faults and counters are kept per token); <layout>
is one of

    official-meta                      the metadata host: rest as is
    official-launcher                  the launcher host: rest as is, but only
                                       "v1/objects/" (client jars), as the real
                                       host serves nothing else
    official-assets                    the asset host: rest under "assets/"
    official-libraries                 the library host: rest under "maven/"
    bmclapi, mcbbs                     the mirrors: everything under one root

    forge                              the Forge maven ("<host>/mirror/<tok>/forge/maven"
                                       is its address): the Forge libraries only
    fabric-maven                       the Fabric maven: rest under "maven/", the
                                       Fabric libraries only
    fabric-meta                        the Fabric metadata service: rest under
                                       "fabric-meta/"

so a test points each host setting at "<host>/mirror/<tok>/<layout>". The
game's library host has none of the loaders' libraries; the mirrors serve
them under "maven/" and the Fabric metadata under "fabric-meta/". Files:

    mc/game/version_manifest.json      all versions, all four types and one odd type
    v1/packages/<id>/<id>.json         a version description (official addresses
                                       built from the request's own host)
    v1/packages/index/<index>.json     asset index
    v1/packages/log/client-1.12.xml    logging configuration
    v1/objects/<sha1>/client.jar       client jars (zip archives)
    assets/<hh>/<hash>                 asset objects
    maven/<path>                       libraries and natives jars
    fabric-meta/v2/versions/loader/tavro-tiny/<loader>/profile/json
                                       the Fabric version "tavro-fabric"

Every file's size and SHA-1 in the descriptions and the index are the real
ones. Versions: "tavro-full" (about 3,000 objects from 0 bytes to 1 MB with
shared hashes, one of 30 MB), "tavro-mid" (400 objects, no large one), and
small ones: "tavro-tiny" (release),
"tavro-snap" (snapshot), "tavro-beta" (old_beta), "tavro-alpha" (old_alpha),
"tavro-odd" (type "pending"). Two loader versions on "tavro-tiny", in no
manifest: "tavro-fabric" (its profile from the Fabric metadata service, its
libraries on the Fabric maven) and "tavro-forge" (its description at
v1/packages/tavro-forge/tavro-forge.json, its libraries on the Forge maven
by "http://" addresses, as old Forge versions write them).

Controls (not counted):
    /mirror/<tok>/_fault?path=<rest>&kind=<k>[&seconds=S]
        k: 404, 500, short (body shorter than its Content-Length), gzip (gzip
        when offered), chunked (no length), stall (nothing for S seconds,
        default 30), empty (200 with no body), none (clears)
    /mirror/<tok>/_stats     "high_water=N", "requests=N", "active=N", then
                             "<count> <rest>" per file
    /mirror/<tok>/_reset     forgets the token's faults and counters
    /mirror/<tok>/_files?version=<id>   "<sha1> <size> <rest>" per file of a
                             version (no manifest, description or index); for
                             a loader version its own libraries only
"""

import gzip
import hashlib
import io
import json
import random
import threading
import time
import zipfile

from mock_core import Reply, route

LAYOUT_PREFIX = {
    "official-meta": "",
    "official-launcher": "",
    "official-assets": "assets/",
    "official-libraries": "maven/",
    "bmclapi": "",
    "mcbbs": "",
    "forge": "",
    "fabric-maven": "maven/",
    "fabric-meta": "fabric-meta/",
}

FABRIC_LOADER = "0.14.21"
FABRIC_PROFILE = "fabric-meta/v2/versions/loader/tavro-tiny/%s/profile/json" % FABRIC_LOADER
# name, maven path, Blob: the libraries each loader version adds.
LOADER_LIBRARIES = {
    "tavro-fabric": ["net.fabricmc:tiny-mappings-parser:0.3.0+build.17", "net.fabricmc:sponge-mixin:0.12.5+mixin.0.8.5",
                     "net.fabricmc:intermediary:tavro-tiny", "net.fabricmc:fabric-loader:" + FABRIC_LOADER],
    "tavro-forge": ["net.minecraftforge:forge:tavro-tiny-14.23.5.2859", "org.ow2.asm:asm-debug-all:5.2",
                    "net.minecraftforge:legacydev:0.2.3.1"],
}

BIG_SIZE = 30 * 1024 * 1024
SMALL_VERSIONS = [("tavro-tiny", "release"), ("tavro-snap", "snapshot"), ("tavro-beta", "old_beta"),
                  ("tavro-alpha", "old_alpha"), ("tavro-odd", "pending")]
LOG_CONFIG = (b'<?xml version="1.0" encoding="UTF-8"?>\n<Configuration status="WARN">\n'
              b'  <Appenders><Console name="SysOut" target="SYSTEM_OUT"/></Appenders>\n'
              b'  <Loggers><Root level="info"><AppenderRef ref="SysOut"/></Root></Loggers>\n'
              b'</Configuration>\n')


def _bytes(seed, size):
    return random.Random(seed).randbytes(size)


class Blob:
    """A generated file. Small ones are made again on every request; large
    ones are kept once made (up to KEEP_TOTAL bytes), so that a benchmark of a
    large download measures the client and not the making of the bytes."""

    KEEP_FROM = 256 * 1024
    KEEP_TOTAL = 128 * 1024 * 1024
    _kept = {}
    _kept_bytes = 0
    _kept_lock = threading.Lock()

    def __init__(self, seed, size):
        self.seed = seed
        self.size = size
        self.sha1 = hashlib.sha1(self.data()).hexdigest()

    def make(self):
        return _bytes(self.seed, self.size)

    def data(self):
        if self.size < Blob.KEEP_FROM:
            return self.make()
        with Blob._kept_lock:
            kept = Blob._kept.get(self.seed)
        if kept is not None:
            return kept
        made = self.make()
        with Blob._kept_lock:
            if Blob._kept_bytes + self.size <= Blob.KEEP_TOTAL:
                Blob._kept[self.seed] = made
                Blob._kept_bytes += self.size
        return made


class JarBlob(Blob):
    """A client jar: a real zip archive (one stored entry of generated bytes),
    for installers that open the jar they fetched."""

    def __init__(self, seed, payload_size):
        self.payload_size = payload_size
        self.seed = seed
        self.size = payload_size  # until the archive is made: only for the cache's threshold
        self.size = len(self.make())
        self.sha1 = hashlib.sha1(self.data()).hexdigest()

    def make(self):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
            z.writestr(zipfile.ZipInfo("data.bin", date_time=(1980, 1, 1, 0, 0, 0)),
                       _bytes(self.seed, self.payload_size))
        return out.getvalue()


class Version:
    def __init__(self, vid, vtype, objects, libraries, natives, jar):
        self.id = vid
        self.type = vtype
        self.objects = objects          # [(asset name, Blob)]
        self.libraries = libraries      # [(name, maven path, Blob)]
        self.natives = natives          # [(name, classifier template, maven path, Blob)]
        self.jar = jar
        index = {"objects": {name: {"hash": b.sha1, "size": b.size} for name, b in objects}}
        self.index_id = vid + "-index"
        self.index = json.dumps(index, separators=(",", ":")).encode()


def _maven(name, classifier=None):
    group, artifact, version = name.split(":")
    tail = "-" + classifier if classifier else ""
    return "%s/%s/%s/%s-%s%s.jar" % (group.replace(".", "/"), artifact, version, artifact, version, tail)


def _make_version(vid, vtype, n_objects, big, n_libs, jar_size):
    rng = random.Random(vid)
    objects = []
    for i in range(n_objects):
        if i == 0:
            size = 0
        elif i == 1:
            size = 1024 * 1024
        elif i % 150 == 149:
            objects.append(("minecraft/sounds/dup/%d.ogg" % i, objects[i - 1][1]))  # a shared hash
            continue
        else:
            r = rng.random()
            size = (rng.randint(1, 8192) if r < 0.7 else
                    rng.randint(8193, 102400) if r < 0.98 else rng.randint(102401, 1024 * 1024))
        objects.append(("minecraft/sounds/%s/%d.ogg" % (vid, i), Blob("%s/o/%d" % (vid, i), size)))
    if big:
        objects.append(("minecraft/resourcepacks/big.zip", Blob(vid + "/big", BIG_SIZE)))
    libraries = []
    for i in range(n_libs):
        name = "org.tavro.%s.lib%d:core%d:1.%d" % (vid.replace("-", ""), i % 3, i, i)
        libraries.append((name, _maven(name), Blob("%s/l/%d" % (vid, i), 2000 + rng.randint(0, 60000))))
    natives = []
    for i, template in enumerate(["natives-windows", "natives-windows-${arch}"]):
        name = "org.tavro.%s.platform:native%d:2.%d" % (vid.replace("-", ""), i, i)
        for arch in ("32", "64"):
            classifier = template.replace("${arch}", arch)
            natives.append((name, template, classifier, _maven(name, classifier),
                            Blob("%s/n/%d/%s" % (vid, i, arch), 3000 + 500 * i)))
    jar = JarBlob(vid + "/client", jar_size)
    return Version(vid, vtype, objects, libraries, natives, jar)


_build_lock = threading.Lock()
_versions = None
_files = None   # rest path -> Blob or bytes
_loader_libraries = None  # version id -> [(name, maven path, Blob)]
_loader_rests = None      # layout -> the rest paths only that layout (of the official ones) serves


def _world():
    global _versions, _files, _loader_libraries, _loader_rests
    with _build_lock:
        if _versions is None:
            versions = {}
            v = _make_version("tavro-full", "release", 3000, True, 24, 2 * 1024 * 1024)
            versions[v.id] = v
            v = _make_version("tavro-mid", "release", 400, False, 8, 256 * 1024)
            versions[v.id] = v
            for vid, vtype in SMALL_VERSIONS:
                versions[vid] = _make_version(vid, vtype, 12, False, 3, 64 * 1024)
            files = {"v1/packages/log/client-1.12.xml": LOG_CONFIG}
            for v in versions.values():
                files["v1/packages/index/%s.json" % v.index_id] = v.index
                files["v1/objects/%s/client.jar" % v.jar.sha1] = v.jar
                for _, b in v.objects:
                    files["assets/%s/%s" % (b.sha1[:2], b.sha1)] = b
                for _, path, b in v.libraries:
                    files["maven/" + path] = b
                for _, _, _, path, b in v.natives:
                    files["maven/" + path] = b
            loaders = {}
            rests = {"forge": set(), "fabric-maven": set()}
            for vid, names in LOADER_LIBRARIES.items():
                layout = "forge" if vid == "tavro-forge" else "fabric-maven"
                loaders[vid] = []
                for i, name in enumerate(names):
                    # Real archives: a jar that comes without a hash is
                    # kept only when it opens as one.
                    b = JarBlob("%s/l/%d" % (vid, i), 1500 + 700 * i)
                    loaders[vid].append((name, _maven(name), b))
                    files["maven/" + _maven(name)] = b
                    rests[layout].add("maven/" + _maven(name))
            _loader_libraries = loaders
            _loader_rests = rests
            _files = files
            _versions = versions
    return _versions, _files


def _loader_description(req, tok, vid):
    """A loader version as its loader writes it: on "tavro-tiny", libraries
    by name and maven base, with no size or SHA-1."""
    _world()
    if vid == "tavro-fabric":
        base = _official(req, tok, "fabric-maven") + "/"
        doc = {"id": vid, "inheritsFrom": "tavro-tiny", "type": "release",
               "releaseTime": "2023-06-12T09:00:00+00:00", "time": "2023-06-12T09:00:00+00:00",
               "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
               "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]}}
    else:
        # Old Forge versions name their maven by plain http.
        base = _official(req, tok, "forge").replace("https://", "http://", 1) + "/maven/"
        doc = {"id": vid, "inheritsFrom": "tavro-tiny", "type": "release",
               "releaseTime": "2023-06-13T09:00:00+00:00", "time": "2023-06-13T09:00:00+00:00",
               "mainClass": "net.minecraft.launchwrapper.Launch",
               "minecraftArguments": "--username ${auth_player_name} --version ${version_name} "
                                     "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker"}
    doc["libraries"] = [{"name": name, "url": base} for name, _, _ in _loader_libraries[vid]]
    return json.dumps(doc, indent=1).encode()


def _official(req, tok, layout):
    return "https://%s/mirror/%s/%s" % (req.header("Host", "localhost"), tok, layout)


def _description(req, tok, v):
    meta = _official(req, tok, "official-meta")
    libraries = []
    for name, path, b in v.libraries:
        libraries.append({"name": name, "downloads": {"artifact": {
            "path": path, "sha1": b.sha1, "size": b.size,
            "url": _official(req, tok, "official-libraries") + "/" + path}}})
    by_name = {}
    for name, template, classifier, path, b in v.natives:
        by_name.setdefault(name, (template, {}))[1][classifier] = {
            "path": path, "sha1": b.sha1, "size": b.size,
            "url": _official(req, tok, "official-libraries") + "/" + path}
    for name, (template, classifiers) in by_name.items():
        libraries.append({"name": name, "natives": {"windows": template, "linux": "natives-linux"},
                          "downloads": {"classifiers": classifiers}})
    log = LOG_CONFIG
    doc = {
        "id": v.id, "type": v.type, "mainClass": "net.minecraft.client.main.Main",
        "minecraftArguments": "--username ${auth_player_name} --version ${version_name}",
        "assets": v.index_id,
        "assetIndex": {"id": v.index_id, "sha1": hashlib.sha1(v.index).hexdigest(), "size": len(v.index),
                       "totalSize": sum(b.size for _, b in v.objects),
                       "url": "%s/v1/packages/index/%s.json" % (meta, v.index_id)},
        "downloads": {"client": {"sha1": v.jar.sha1, "size": v.jar.size,
                                 "url": "%s/v1/objects/%s/client.jar" % (
                                     _official(req, tok, "official-launcher"), v.jar.sha1)}},
        "libraries": libraries,
        "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
                               "file": {"id": "client-1.12.xml", "sha1": hashlib.sha1(log).hexdigest(),
                                        "size": len(log), "url": meta + "/v1/packages/log/client-1.12.xml"}}},
    }
    return json.dumps(doc, indent=1).encode()


def _manifest(req, tok, versions):
    meta = _official(req, tok, "official-meta")
    items = []
    for i, v in enumerate(versions.values()):
        items.append({"id": v.id, "type": v.type, "time": "2023-06-%02dT10:00:00+00:00" % (i + 1),
                      "releaseTime": "2023-06-%02dT09:00:00+00:00" % (i + 1),
                      "url": "%s/v1/packages/%s/%s.json" % (meta, v.id, v.id)})
    doc = {"latest": {"release": "tavro-full", "snapshot": "tavro-snap"}, "versions": items}
    return json.dumps(doc, indent=1).encode()


class TokenState:
    def __init__(self):
        self.faults = {}
        self.active = 0
        self.high_water = 0
        self.requests = 0
        self.counts = {}


_state_lock = threading.Lock()
_states = {}


def _state(tok):
    with _state_lock:
        s = _states.get(tok)
        if s is None:
            s = _states[tok] = TokenState()
        return s


def _text(body, status=200):
    return Reply(status, [("Content-Type", "text/plain")], body)


@route(r"/mirror/(?P<tok>[^/]+)/_(?P<control>fault|stats|reset|files)")
def mirror_control(req, tok, control):
    s = _state(tok)
    if control == "fault":
        with _state_lock:
            kind = req.arg("kind", "none")
            if kind == "none":
                s.faults.pop(req.arg("path", ""), None)
            else:
                s.faults[req.arg("path", "")] = (kind, float(req.arg("seconds", 30)))
        return _text("ok")
    if control == "reset":
        with _state_lock:
            _states.pop(tok, None)
        return _text("ok")
    if control == "files":
        versions, _ = _world()
        vid = req.arg("version", "")
        if vid in _loader_libraries:
            return _text("".join("%s %d maven/%s\n" % (b.sha1, b.size, path)
                                 for _, path, b in _loader_libraries[vid]))
        v = versions.get(vid)
        if v is None:
            return _text("no such version", 404)
        lines = ["%s %d %s" % (v.jar.sha1, v.jar.size, "v1/objects/%s/client.jar" % v.jar.sha1)]
        seen = set()
        for _, b in v.objects:
            if b.sha1 not in seen:
                seen.add(b.sha1)
                lines.append("%s %d assets/%s/%s" % (b.sha1, b.size, b.sha1[:2], b.sha1))
        for _, path, b in v.libraries:
            lines.append("%s %d maven/%s" % (b.sha1, b.size, path))
        for _, _, _, path, b in v.natives:
            lines.append("%s %d maven/%s" % (b.sha1, b.size, path))
        return _text("\n".join(lines) + "\n")
    with _state_lock:
        lines = ["high_water=%d" % s.high_water, "requests=%d" % s.requests, "active=%d" % s.active]
        lines += ["%d %s" % (n, p) for p, n in sorted(s.counts.items())]
    return _text("\n".join(lines) + "\n")


@route(r"/mirror/(?P<tok>[^/_][^/]*)/(?P<layout>[a-z-]+)/(?P<rest>.*)", methods=["GET", "HEAD"])
def mirror_file(req, tok, layout, rest):
    if layout not in LAYOUT_PREFIX:
        return _text("no such layout", 404)
    if layout == "official-launcher" and not rest.startswith("v1/objects/"):
        return Reply(404, [("Content-Type", "text/html")], "<html><body>no file</body></html>")
    rest = LAYOUT_PREFIX[layout] + rest
    versions, files = _world()
    # Each official host serves its own files only: the loaders' libraries
    # are on their mavens, not on the game's library host.
    refused = (layout == "official-libraries" and any(rest in r for r in _loader_rests.values())) or \
              (layout in _loader_rests and rest not in _loader_rests[layout]) or \
              (layout == "fabric-meta" and rest != FABRIC_PROFILE)
    if refused:
        return Reply(404, [("Content-Type", "text/html")], "<html><body>no file</body></html>")
    s = _state(tok)
    with _state_lock:
        s.requests += 1
        s.counts[rest] = s.counts.get(rest, 0) + 1
        s.active += 1
        s.high_water = max(s.high_water, s.active)
        fault = s.faults.get(rest)

    def done():
        with _state_lock:
            s.active -= 1

    try:
        reply = _serve(req, tok, rest, versions, files, fault)
    except Exception:
        done()
        raise
    reply.on_finish = done
    return reply


def _serve(req, tok, rest, versions, files, fault):
    kind, seconds = fault if fault else (None, 0)
    if kind == "404":
        return Reply(404, [("Content-Type", "text/html")], "<html><body>404 Not Found</body></html>")
    if kind == "500":
        return Reply(500, [("Content-Type", "text/html")], "<html><body>500 Internal Error</body></html>")
    if kind == "stall":
        time.sleep(seconds)
    body = None
    if rest == "mc/game/version_manifest.json":
        body = _manifest(req, tok, versions)
    elif rest.startswith("v1/packages/"):
        parts = rest.split("/")
        if len(parts) == 4 and parts[2] in versions and parts[3] == parts[2] + ".json":
            body = _description(req, tok, versions[parts[2]])
        elif parts[2:] == ["tavro-forge", "tavro-forge.json"]:
            body = _loader_description(req, tok, "tavro-forge")
    elif rest == FABRIC_PROFILE:
        body = _loader_description(req, tok, "tavro-fabric")
    if body is None:
        f = files.get(rest)
        if f is None:
            return Reply(404, [("Content-Type", "text/html")], "<html><body>no file</body></html>")
        body = f.data() if isinstance(f, Blob) else f
    headers = [("Content-Type", "application/octet-stream")]
    if kind == "empty":
        return Reply(200, headers, b"")
    if kind == "short":
        headers.append(("Content-Length", str(len(body))))
        return Reply(200, headers, body, cut_after=len(body) // 2)
    if kind == "chunked":
        return Reply(200, headers, body, chunked=True, chunk_size=4096)
    if kind == "gzip" and "gzip" in (req.header("Accept-Encoding") or "").lower():
        headers.append(("Content-Encoding", "gzip"))
        return Reply(200, headers, gzip.compress(body, 1))
    return Reply(200, headers, body)
