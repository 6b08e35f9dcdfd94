"""scripts/env.sh chooses a locale Wine can name any file in.

CI's shell sets no locale; under the C locale Wine cannot make a Unix name
for a Windows name outside ASCII, and a folder such as Łódź is never made.
The table runs env.sh in an otherwise empty environment for each case."""
import os
import subprocess
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def locale_after_env(given):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(given)
    out = subprocess.run(
        ["bash", "-c", 'source scripts/env.sh && printf "%s|%s" "${LC_ALL:-}" "$(locale charmap)"'],
        cwd=ROOT, env=env, capture_output=True, text=True, check=True)
    return out.stdout.split("|")


class EnvLocale(unittest.TestCase):
    def test_every_start_ends_with_utf8_and_a_chosen_one_is_kept(self):
        cases = [
            ({}, "C.UTF-8"),
            ({"LANG": "C"}, "C.UTF-8"),
            ({"LANG": "POSIX"}, "C.UTF-8"),
            ({"LC_ALL": "C"}, "C.UTF-8"),
            ({"LANG": "C.UTF-8"}, ""),
            ({"LC_ALL": "C.utf8"}, "C.utf8"),
            ({"LANG": "C.UTF-8", "LC_CTYPE": "C"}, "C.UTF-8"),
        ]
        for given, lc_all in cases:
            with self.subTest(given=given):
                chosen, charmap = locale_after_env(given)
                self.assertEqual(chosen, lc_all)
                self.assertEqual(charmap, "UTF-8")


if __name__ == "__main__":
    unittest.main()
