"""A file served with byte ranges, and servers that get ranges wrong.

    /range/<token>/<n>?mode=M   n bytes: byte i is (i * 7 + 3) % 251

mode: (none) honours "Range: bytes=N-" with 206 and Content-Range;
ignore answers 200 with the whole file; gzip sends the whole file
gzip-encoded; error answers 404 with a page; cut closes the connection
half-way; nolength sends no Content-Length; shifted answers 206 from
another byte than asked.
"""

import gzip
import re

from mock_core import Reply, route


def file_bytes(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


@route(r"/range/(?P<tok>[^/]+)/(?P<n>\d+)")
def ranged(req, tok, n):
    data = file_bytes(int(n))
    mode = req.arg("mode", "")
    octet = [("Content-Type", "application/octet-stream")]
    if mode == "error":
        return Reply(404, [("Content-Type", "text/html")], "<html>not found</html>")
    if mode == "gzip":
        return Reply(200, octet + [("Content-Encoding", "gzip")], gzip.compress(data))
    if mode == "cut":
        return Reply(200, octet, data, cut_after=len(data) // 2)
    if mode == "nolength":
        return Reply(200, octet + [("Connection", "close")], data, content_length=False, cut_after=len(data))
    asked = req.header("Range")
    m = re.match(r"\s*bytes\s*=\s*(\d+)-\s*$", asked or "")
    if not m or mode == "ignore":
        return Reply(200, octet, data)
    start = int(m.group(1))
    if mode == "shifted":
        start = max(0, start - 10)
    if start >= len(data):
        return Reply(416, [("Content-Range", "bytes */%d" % len(data))], "")
    return Reply(206, octet + [("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))], data[start:])
