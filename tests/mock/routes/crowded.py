"""A version manifest with one crowded category, for the download page's row
limit: 600 releases, newest first as the real manifest lists them, with
three snapshots among them.

    /crowded/<tok>/mc/game/version_manifest.json

A test points the metadata host setting at "<host>/crowded/<tok>" for as
long as it needs the crowd; the mirror's own manifest (routes/mirror.py) is
left as other tests know it. The descriptions the entries name are not
served.

Releases: "crowd-600" down to "crowd-001" (released an hour apart, in that
order); snapshots "crowd-snap-3" to "crowd-snap-1" stand before releases
crowd-500, crowd-350 and crowd-200.
"""

import datetime
import json

from mock_core import Reply, route

RELEASES = 600
SNAPSHOT_BEFORE = {500: 3, 350: 2, 200: 1}
NEWEST = datetime.datetime(2023, 6, 1, 9, 0, 0)


def _entry(req, tok, vid, vtype, released):
    stamp = released.strftime("%Y-%m-%dT%H:%M:%S+00:00")
    url = "https://%s/crowded/%s/v1/packages/%s/%s.json" % (req.header("Host", "localhost"), tok, vid, vid)
    return {"id": vid, "type": vtype, "url": url, "time": stamp, "releaseTime": stamp}


@route(r"/crowded/(?P<tok>[^/]+)/mc/game/version_manifest\.json", methods=["GET", "HEAD"])
def crowded_manifest(req, tok):
    versions = []
    hour = 0
    for n in range(RELEASES, 0, -1):
        if n in SNAPSHOT_BEFORE:
            versions.append(_entry(req, tok, "crowd-snap-%d" % SNAPSHOT_BEFORE[n], "snapshot",
                                   NEWEST - datetime.timedelta(hours=hour)))
            hour += 1
        versions.append(_entry(req, tok, "crowd-%03d" % n, "release", NEWEST - datetime.timedelta(hours=hour)))
        hour += 1
    doc = {"latest": {"release": "crowd-600", "snapshot": "crowd-snap-3"}, "versions": versions}
    return Reply(200, [("Content-Type", "application/json")], json.dumps(doc, indent=1))
