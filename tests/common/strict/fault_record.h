// Every Windows test program is as strict as Windows about faults, and no
// stricter (tests/test_main.cpp installs this before the first test).
//
// Counted, as Windows would end the program for them:
//   - a fault no frame handles, on any thread: the unhandled-exception
//     filter, which the system calls when nothing took the fault. The
//     filter names it on standard error and ends the program (exit code 3)
//     as Windows would;
//   - a fault in a thread's exit (a thread-local's destructor, a thread
//     detach callback), which Wine's loader swallows and Windows does not:
//     the program goes on, as under Wine, and fails at its end.
// Not counted: a fault that code handles on purpose (IsBadReadPtr, a
// guarded read, a handler that mends a page and continues), and a fault in
// a timer's routine, which Windows' message dispatch swallows too.
//
// A fast fail (0xC0000409) never reaches any handler: the system ends the
// process at once, and its exit code alone tells.
#pragma once

#include <string>

namespace strict {

// Installs the filter and the exit watch; `exit_file` (may be empty) is
// where the verdict is written when a fault ends the program.
void install(const std::string& exit_file);
// With Wine's heap checks on (WINEDEBUG names heap: tests/heap-checks),
// every free, realloc, HeapFree and HeapReAlloc of the program's own first
// asks the heap whether it holds the block; one it does not hold (freed
// already, never its own, written past its end) is counted, as 64-bit
// Windows would end the program there (0xC0000374). Call it before any
// other thread runs.
void watch_frees();
// True once a fault was counted.
bool faulted();
// The names and places of the loaded modules, read again for the lines
// that name a fault's place (the handlers only read this table).
void refresh_modules();
// The program's verdict at its end: false after a counted fault, or when a
// heap fails its validation. Says why on standard error.
bool passes();
// From here on a counted fault ends the program with code 3: after main
// nothing else judges it.
void main_returned();

}  // namespace strict
