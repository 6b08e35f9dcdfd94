"""scripts/check-layers gives one verdict whatever the working folder and
however the root is written (the checkout or its src/, relative or
absolute), and still finds a planted fault that way."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers")


def check(root, cwd):
    run = subprocess.run([sys.executable, SCRIPT, root], cwd=cwd, capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout


class CheckLayers(unittest.TestCase):
    def test_the_clean_tree_passes_from_any_folder(self):
        parent, name = os.path.split(ROOT)
        cases = [
            # root as given, working folder
            (name, parent),
            (os.path.join(name, "src"), parent),
            (ROOT, "/"),
            (os.path.join(ROOT, "src"), tempfile.gettempdir()),
            (".", ROOT),
            ("src", ROOT),
            (os.path.relpath(ROOT, os.path.join(ROOT, "src", "kit")), os.path.join(ROOT, "src", "kit")),
        ]
        for root, cwd in cases:
            with self.subTest(root=root, cwd=cwd):
                code, out = check(root, cwd)
                self.assertEqual(code, 0, out)
                self.assertIn("every include is of a declared library", out)

    def test_a_planted_fault_is_found_from_the_parent_folder(self):
        with tempfile.TemporaryDirectory() as parent:
            copy = os.path.join(parent, "checkout")
            shutil.copytree(os.path.join(ROOT, "src"), os.path.join(copy, "src"))
            shutil.copy(os.path.join(ROOT, "CMakeLists.txt"), copy)
            # The JSON engine sits below the kit and declares nothing of it.
            with open(os.path.join(copy, "src", "core", "json", "planted.cpp"), "w", encoding="utf-8") as f:
                f.write('#include "kit/theme.h"\n')
            for root in ("checkout", os.path.join("checkout", "src"), copy):
                with self.subTest(root=root):
                    code, out = check(root, parent)
                    self.assertEqual(code, 1, out)
                    self.assertEqual(out.splitlines(), [
                        "core/json/planted.cpp:1: tavro_json includes kit/theme.h of tavro_kit, "
                        "which it does not declare"])

    def test_a_thread_local_that_may_have_a_destructor_is_refused(self):
        # (declaration planted in the JSON engine, refused?)
        cases = [
            ("thread_local std::string t_name;", True),
            ("static thread_local std::shared_ptr<int> t_held;", True),
            ("struct Quit { bool seen; std::string why; };\nthread_local Quit t_quit;", True),
            # a static_assert of another type does not vouch for this one
            ("struct A { int a; };\nstruct B { std::string b; };\n"
             "static_assert(std::is_trivially_destructible_v<A>);\nthread_local B t_b;", True),
            ("thread_local int t_depth = 0;", False),
            ("thread_local unsigned long long t_count{0};", False),
            ("static inline thread_local T* fallback_ = nullptr;", False),
            ("thread_local HWND t_window = nullptr;", False),
            ("thread_local const char* t_text = nullptr;", False),
            ("struct Quit { bool seen; int code; };\nthread_local Quit t_quit;\n"
             "static_assert(std::is_trivially_destructible_v<Quit>);", False),
            ("struct Quit { bool seen; int code; };\nthread_local Quit t_quit;\n"
             "static_assert(std::is_trivially_destructible_v<decltype(t_quit)>);", False),
            # words in a comment are not a declaration
            ("// no thread_local std::string here;\nint x;", False),
        ]
        with tempfile.TemporaryDirectory() as parent:
            copy = os.path.join(parent, "checkout")
            shutil.copytree(os.path.join(ROOT, "src"), os.path.join(copy, "src"))
            shutil.copy(os.path.join(ROOT, "CMakeLists.txt"), copy)
            planted = os.path.join(copy, "src", "core", "json", "planted.cpp")
            for text, refused in cases:
                with self.subTest(text=text):
                    with open(planted, "w", encoding="utf-8") as f:
                        f.write(text + "\n")
                    code, out = check(copy, parent)
                    if refused:
                        self.assertEqual(code, 1, out)
                        self.assertRegex(out, r"^core/json/planted\.cpp:\d+: the thread_local \w+ may have a destructor")
                    else:
                        self.assertEqual(code, 0, out)

    def test_a_folder_without_the_graph_is_refused(self):
        with tempfile.TemporaryDirectory() as empty:
            run = subprocess.run([sys.executable, SCRIPT, empty], capture_output=True, text=True, timeout=60)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("no library", run.stderr)


if __name__ == "__main__":
    unittest.main()
