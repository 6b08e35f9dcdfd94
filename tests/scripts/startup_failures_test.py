"""scripts/startup-failures: which failed tests of a CTest run may run again.

A second run is only for test programs that Wine never brought up; a test
that printed its own failure (a script test above all) fails the run, or a
pass on the retry would hide it."""
import os
import subprocess
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "startup-failures")
LOGS = os.path.join(ROOT, "tests", "fixtures", "ctest-logs")


def verdict(folder):
    """(exit code, names to run again) for one fixture folder."""
    run = subprocess.run([sys.executable, SCRIPT, os.path.join(LOGS, folder)],
                         capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout.split()


class StartupFailures(unittest.TestCase):
    def test_cases(self):
        cases = [
            # folder, exit code (0: every failure never started), names to run again
            ("peer-failed", 1, ["Accounts.Refresh"]),
            ("never-started", 0, ["Accounts.Refresh", "EditBox.Paste"]),
            ("bare-prefix-failed", 1, []),
            ("script-silent", 1, []),
        ]
        for folder, code, again in cases:
            with self.subTest(folder=folder):
                self.assertEqual(verdict(folder), (code, again))

    def test_a_run_without_logs_is_no_start_failure(self):
        run = subprocess.run([sys.executable, SCRIPT, os.path.join(LOGS, "no-such-folder")],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout), (1, ""))


if __name__ == "__main__":
    unittest.main()
