// What a test leaves behind for the tests after it: a thread still
// running, a window, a timer or a hook. Each slows or disturbs the tests
// that follow in the same process (a program run whole takes longer than
// its tests apart), and none is there when CTest runs the test alone.
//
// The listener (tests/test_main.cpp appends it to every test program) notes
// what there is as a test starts and fails the test that ends with more:
// threads the program or its C runtime started, windows of the program's
// own classes or of no module, timers and hooks the program set (it sees
// the program's calls to the system for them). Before it judges, it waits
// up to a minute, dispatching this thread's messages, for what is only
// ending (a box fading out, a worker returning). The same check runs
// around each suite (its SetUpTestSuite and TearDownTestSuite) and around
// the whole program (global environments). A DISABLED_ test is the half of
// another that runs in a process of its own, which ends with it: it is not
// judged.
//
// What it does not count, and so lets a test leave behind unseen: threads
// of the system's thread pool (QueueUserWorkItem and the thread-pool
// callbacks) and any thread whose first routine is the system's rather
// than the program's or its C runtime's; timers of a timer queue
// (CreateTimerQueueTimer) and waitable timers, since only SetTimer's kind
// is watched; timers and hooks set by other modules than the program (the
// import table it turns is the program's own); and windows whose instance
// is another module's (a system control's, a COM or input-method window).
#pragma once

#include <gtest/gtest.h>

#include <string>

struct HWND__;

namespace strict {

// Replaces the program's own calls to the system's timer and hook
// functions by ones that note what they set; call before any test runs.
void watch_timers_and_hooks();

// The listener; the caller appends it after the result printer.
testing::TestEventListener* leftovers_listener();

// A window the program keeps from one test to the next (made on first
// use, destroyed when the program ends): neither it, nor its owner, nor a
// window it owns, nor their timers count as left behind.
void keep_window(HWND__* window);
// The same for whichever window `current` answers at each check (null when
// there is none): a window the program makes again (a global object's).
void keep_window(HWND__* (*current)());

// A program-wide value (a setting, a folder, a flag) that a test must leave
// as it found it: read as text by `read` when each test starts and ends, and
// a test that ends with it changed fails, naming it. Changed by a suite's
// SetUpTestSuite for its tests, it is those tests' starting point.
void watch_value(const char* name, std::string (*read)());
// A program-wide value that nearly every test sets for itself (the folders
// it works in): read when each test starts and written back when it ends,
// so that the next test finds it as this one did.
void restore_value(std::string (*read)(), void (*write)(const std::string&));

// Runs at each test's end, before the check: test support that holds
// something for the test's sake (a hook, a setting) lets go of it here.
void at_test_end(void (*action)());

// Runs once the tests are over, after the global environments' tear-down:
// test support lets go of what it kept for the whole run (the folders the
// tests worked in) and answers what it could not let go of, empty when
// nothing; an answer fails the program.
void at_program_end(std::string (*action)());
// Called by the main when the run is over: runs those actions and says on
// standard error what they answered; false when any answered.
bool program_end_passes();

}  // namespace strict
