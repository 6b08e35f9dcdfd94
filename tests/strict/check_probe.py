#!/usr/bin/env python3
"""Runs one probe of tests/strict/probe.cpp as CTest runs a test, and checks
how it ended and what it said.

    check_probe.py --list                       the probes, one a line
    check_probe.py NAME RUNNER... PROGRAM       runs Probe.NAME through RUNNER
"""
import os
import re
import subprocess
import sys

# name: (passes, what its output must hold: regular expressions)
PROBES = {
    # Faults handled on purpose: Windows lets the program go on.
    "HandledBadRead": (True, []),
    "HandledLengthOfNowhere": (True, []),
    "HandlerMendsAPageAndGoesOn": (True, []),
    # The checks leave the thread's last error as the system leaves it.
    "HandledFaultKeepsTheLastError": (True, []),
    "WatchedCallsLeaveTheLastErrorAsTheSystemDoes": (True, []),
    # Wine says it could not allocate; Windows says nothing: no fault.
    "AHugeAllocationFails": (True, [r"warn:heap:.*Could not allocate"]),
    # What 64-bit Windows' heap ends a program for; Wine only says so (and
    # of a block written past its end, nothing until it is checked).
    "DoubleFree": (False, [r"warn:heap:.*delayed freed block",
                           r"STRICT CHECK: free of 0x[0-9a-f]+ at .* the heap holds no such block",
                           r"HEAP CHECK FAILED: Wine's heap reported"]),
    "DoubleHeapFree": (False, [r"warn:heap:.*delayed freed block",
                               r"STRICT CHECK: HeapFree of 0x[0-9a-f]+ at .* the heap holds no such block",
                               r"HEAP CHECK FAILED: Wine's heap reported"]),
    "FreeOfAStackAddress": (False, [r"warn:heap:.*invalid block type",
                                    r"STRICT CHECK: free of 0x[0-9a-f]+ at strict_probe\.exe\+0x[0-9a-f]+ on thread "
                                    r"0x[0-9a-f]+: the heap holds no such block",
                                    r"HEAP CHECK FAILED: Wine's heap reported"]),
    "WritePastABlockThenFree": (False, [r"err:heap:.*invalid block tail",
                                        r"STRICT CHECK: free of 0x[0-9a-f]+ at .* the heap holds no such block",
                                        r"HEAP CHECK FAILED: Wine's heap reported"]),
    # Faults nothing handles, a thread's exit included.
    "FaultInTheExitOfAThread": (False, [r"STRICT CHECK: access violation writing 0x10 at strict_probe\.exe\+0x[0-9a-f]+ "
                                        r"in the exit of thread 0x[0-9a-f]+",
                                        r"STRICT CHECK FAILED: 1 fault\(s\)"]),
    "FaultInTheExitOfAStdThread": (False, [r"STRICT CHECK: access violation writing 0x10 at strict_probe\.exe\+0x[0-9a-f]+",
                                           r"STRICT CHECK FAILED"]),
    "FaultOnAWorker": (False, [r"STRICT CHECK: access violation writing 0x10 at strict_probe\.exe\+0x[0-9a-f]+ "
                               r"on thread 0x[0-9a-f]+, and nothing handles it",
                               r"STRICT CHECK FAILED: a fault nothing handles; the program ends \(exit code 3\)"]),
    # What a test leaves for the next.
    "LeavesATimer": (False, [r"the test Probe\.LeavesATimer left behind",
                             r"a timer still runs \(of thread 0x[0-9a-f]+, of no window, every 100 ms; set at "
                             r"strict_probe\.exe\+"]),
    "LeavesAHook": (False, [r"the test Probe\.LeavesAHook left behind", r"a hook is still set \(kind 3, by thread"]),
    "LeavesAWindow": (False, [r"the test Probe\.LeavesAWindow left behind",
                              r'a window is still there \(class Static, title "left", hidden']),
    "LeavesAThread": (False, [r"the test Probe\.LeavesAThread left behind",
                              r"a thread still runs \(id 0x[0-9a-f]+, started at strict_probe\.exe\+"]),
    "TakesBackWhatItMade": (True, []),
    "KeepsAWindowForTheProgram": (True, []),
    "ProbeSuite": (False, [r"the suite ProbeSuite \(its set-up and tear-down\) left behind",
                           r'a window is still there \(class Static, title "left"']),
}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(PROBES))
        return 0
    name, command = sys.argv[1], sys.argv[2:]
    passes, patterns = PROBES[name]
    test = "ProbeSuite.*" if name == "ProbeSuite" else "Probe." + name
    # What is left on purpose is judged after 3 s, not a minute.
    env = dict(os.environ, TAVRO_LEFTOVER_WAIT_MS="3000")
    run = subprocess.run(command + ["--gtest_filter=" + test], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=280)
    out = run.stdout.decode("utf-8", "replace")
    print(out)
    faults = []
    if "[ RUN      ] " + test.replace(".*", ".") not in out:
        faults.append("the probe never ran")
    if passes and run.returncode != 0:
        faults.append(f"the program failed (exit code {run.returncode}); Windows would have let it go on")
    if not passes and run.returncode == 0:
        faults.append("the program passed; Windows would have ended it")
    for p in patterns:
        if not re.search(p, out):
            faults.append("its output holds nothing like: " + p)
    for f in faults:
        print("check_probe: " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
