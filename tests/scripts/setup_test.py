"""scripts/setup on a machine that has nothing yet.

Our own machines have every package, so a set-up step that only breaks
where something is missing never shows there. These tests run a copy of
the script in a scratch folder, with stand-in package tools first on PATH:
dpkg-query answers as the real one does for packages that are not there
(nothing on stdout, a complaint on stderr, exit 1), and apt-get records
what it is asked and fails where a test tells it to."""
import os
import shutil
import stat
import subprocess
import tempfile
import textwrap
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

DPKG_QUERY_NOTHING = """\
#!/usr/bin/env bash
# Every package asked about is missing, as on a fresh machine.
for a in "$@"; do
  case "$a" in -*) ;; *) echo "dpkg-query: no packages found matching $a" >&2 ;; esac
done
exit 1
"""

DPKG_QUERY_EVERYTHING = """\
#!/usr/bin/env bash
# Every package asked about is installed.
for a in "$@"; do
  case "$a" in -*|'${Package}'*) ;; *) echo "$a install ok installed" ;; esac
done
"""

APT_GET = """\
#!/usr/bin/env bash
echo "apt-get $*" >> "$STUB_LOG"
for a in "$@"; do
  case "$a" in
    update) [ "${STUB_FAIL:-}" = update ] && { echo "E: The repository cannot be reached" >&2; exit 100; }; exit 0 ;;
    install) [ "${STUB_FAIL:-}" = install ] && { echo "E: Unable to locate package wine64" >&2; exit 100; }; exit 0 ;;
    source) [ "${STUB_FAIL:-}" = source ] && { echo "E: Unable to find a source package for zlib" >&2; exit 100; }; exit 0 ;;
  esac
done
exit 0
"""

APT_CACHE = """\
#!/usr/bin/env bash
echo "apt-cache $*" >> "$STUB_LOG"
exit 0
"""

WINE = """\
#!/usr/bin/env bash
echo "wine $*" >> "$STUB_LOG"
[ "${STUB_FAIL:-}" = wineboot ] && { echo "wine: could not load kernel32.dll" >&2; exit 1; }
if [ "${1:-}" = wineboot ]; then mkdir -p "$WINEPREFIX/drive_c/windows"; : > "$WINEPREFIX/system.reg"; fi
exit 0
"""


class FreshMachine(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tavro-setup-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        os.makedirs(os.path.join(self.root, "scripts"))
        for name in ("setup", "env.sh"):
            shutil.copy(os.path.join(ROOT, "scripts", name), os.path.join(self.root, "scripts", name))
        self.bin = os.path.join(self.root, "stub-bin")
        os.makedirs(self.bin)
        self.log = os.path.join(self.root, "stub.log")
        open(self.log, "w").close()
        self.stub("apt-get", APT_GET)
        self.stub("apt-cache", APT_CACHE)
        self.stub("wine64", WINE)
        self.stub("wineserver", "#!/bin/sh\nexit 0\n")
        self.deps = os.path.join(self.root, "build", "deps")
        self.prefix = os.path.join(self.root, "build", "wine64")

    def stub(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(textwrap.dedent(text))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

    def have_minizip(self):
        os.makedirs(os.path.join(self.deps, "minizip"), exist_ok=True)
        open(os.path.join(self.deps, "minizip", "unzip.c"), "w").close()

    def have_prefix(self):
        os.makedirs(self.prefix, exist_ok=True)
        open(os.path.join(self.prefix, ".tavro-ready"), "w").close()

    def run_setup(self, fail=None):
        env = dict(os.environ)
        env["PATH"] = self.bin + os.pathsep + env["PATH"]
        env["STUB_LOG"] = self.log
        env["TAVRO_WINE"] = os.path.join(self.bin, "wine64")
        env["TAVRO_WINESERVER"] = os.path.join(self.bin, "wineserver")
        env.pop("TAVRO_WINEPREFIX", None)
        env.pop("WINEPREFIX", None)
        if fail:
            env["STUB_FAIL"] = fail
        run = subprocess.run(["bash", os.path.join(self.root, "scripts", "setup")], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        with open(self.log) as f:
            calls = f.read().splitlines()
        return run, calls

    def test_a_fresh_machine_installs_every_package_it_lacks(self):
        self.stub("dpkg-query", DPKG_QUERY_NOTHING)
        self.have_minizip()
        self.have_prefix()
        run, calls = self.run_setup()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        installs = [c for c in calls if c.startswith("apt-get") and " install " in f" {c} "]
        self.assertEqual(len(installs), 1, calls)
        for package in ("wine64", "xvfb", "g++-mingw-w64-x86-64-posix", "googletest", "ccache"):
            self.assertIn(f" {package}", installs[0])
        self.assertTrue(any(c.endswith(" update") or " update " in c for c in calls), calls)
        self.assertIn("setup: ready", run.stdout)

    def test_a_machine_that_has_everything_installs_nothing(self):
        self.stub("dpkg-query", DPKG_QUERY_EVERYTHING)
        self.have_minizip()
        self.have_prefix()
        run, calls = self.run_setup()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual([c for c in calls if c.startswith("apt-get")], [])

    def test_each_failing_step_says_which_step_and_why(self):
        cases = [
            # what fails, what is already there, words the message must hold
            ("update", "", ["installing", "repository cannot be reached"]),
            ("install", "", ["installing", "Unable to locate package wine64"]),
            ("source", "prefix", ["minizip", "zlib"]),
            ("wineboot", "minizip", ["Wine prefix", "kernel32"]),
        ]
        for fail, present, words in cases:
            with self.subTest(fail=fail):
                self.setUp()
                self.stub("dpkg-query", DPKG_QUERY_NOTHING)
                if present == "prefix":
                    self.have_prefix()
                if present == "minizip":
                    self.have_minizip()
                run, _ = self.run_setup(fail)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                said = run.stderr
                self.assertTrue(said.strip(), "the failure said nothing")
                for w in words:
                    self.assertIn(w, said)
                self.assertNotIn("setup: ready", run.stdout)
                self.assertFalse(os.path.exists(os.path.join(self.prefix, ".tavro-ready")) and fail == "wineboot",
                                 "a prefix whose start failed was marked ready")


if __name__ == "__main__":
    unittest.main()
