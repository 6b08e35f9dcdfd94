#!/usr/bin/env python3
"""Loopback HTTP/HTTPS mock server for the tests and benchmarks.

Listens on 127.0.0.1 only, on free ports, with three listeners sharing one
request record and one set of routes:
    http              plain HTTP
    https             TLS with a localhost certificate of the test authority
    https_untrusted   TLS with a localhost certificate of an authority that
                      is never trusted
The chosen ports are written to the state file as name=value lines once every
listener is up. The server ends on SIGTERM/SIGINT, or by itself after
--idle-exit seconds without a connection.
"""

import argparse
import os
import signal
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import mock_core  # noqa: E402
import routes  # noqa: E402


def tls_context(cert_dir, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(cert_dir, name + ".pem"), os.path.join(cert_dir, name + ".key"))
    return ctx


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--state", required=True, help="file that receives the ports")
    ap.add_argument("--cert-dir", help="folder made by make-certs; without it there is no HTTPS")
    ap.add_argument("--idle-exit", type=float, default=0, help="seconds without a connection before exiting")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()

    routes.load_all()
    record = mock_core.Record()
    activity = mock_core.Activity()
    servers = {"http": mock_core.MockServer(("127.0.0.1", 0), record, None, args.verbose, activity)}
    if args.cert_dir:
        servers["https"] = mock_core.MockServer(("127.0.0.1", 0), record, tls_context(args.cert_dir, "localhost"),
                                                args.verbose, activity)
        servers["https_untrusted"] = mock_core.MockServer(
            ("127.0.0.1", 0), record, tls_context(args.cert_dir, "untrusted-localhost"), args.verbose, activity)

    for srv in servers.values():
        threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    lines = ["pid=%d" % os.getpid()] + ["%s=%d" % (k, s.server_address[1]) for k, s in servers.items()]
    tmp = args.state + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, args.state)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    while not stop.wait(1.0):
        if args.idle_exit > 0 and activity.idle_for() > args.idle_exit:
            break
    for srv in servers.values():
        srv.shutdown()
    try:
        with open(args.state) as f:
            mine = ("pid=%d\n" % os.getpid()) in f.read()
        if mine:
            os.remove(args.state)
    except OSError:
        pass


if __name__ == "__main__":
    main()
