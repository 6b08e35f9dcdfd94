// Java discovery: the runtimes the command interpreter's "where java" finds.
//
// The autofill button searches on the window thread, the start-up search on
// a worker. The console poll dispatches the calling thread's window messages
// between its passes, so handlers can run nested inside a search.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace launch {

// How long a console command may run before the search gives up on it.
constexpr uint32_t kConsoleCommandTimeoutMs = 15000;

// Runs `command` through the system's command interpreter, in the system
// folder, with standard output and error on one pipe; returns everything it
// wrote (up to the first NUL of a read). A command still running after
// `timeout_ms` is ended and what it wrote so far is returned. On a worker
// whose stop is asked for (util::stop_requested), the command is ended at
// once and nothing is returned.
std::string run_console_command(const std::string& command, uint32_t timeout_ms = kConsoleCommandTimeoutMs);

// The javaw.exe beside every absolute path in the output of "where java",
// in the printed order, keeping only files that exist. The output (UTF-8,
// else the console's code page) is split into lines at CR LF. A path code
// page 936 cannot hold is given through its short name; one that has none
// is left out, and `unheld`, when given, receives it for the player (its
// characters the code page lacks as "?").
std::vector<std::string> java_paths_from_where_output(const std::string& output,
                                                      std::vector<std::string>* unheld = nullptr);

// Runs the search and replaces `paths` with the paths found; returns their
// number. A stopped worker's search finds nothing. `unheld` as above.
int32_t find_java_paths(std::vector<std::string>& paths, std::vector<std::string>* unheld = nullptr);

// The path after `current` in `paths` (the first after the last, and the
// first when `current` is none of them); "" when `paths` is empty.
std::string next_java_path(const std::vector<std::string>& paths, const std::string& current);

// The Java path edit box of the settings page, as the autofill button sees
// it: read and write its text.
struct JavaPathField {
    std::function<std::string()> read;
    std::function<void(const std::string&)> write;
    // Tells the player of runtimes found that cannot be used (their paths,
    // characters code page 936 lacks as "?").
    std::function<void(const std::vector<std::string>&)> refused;
};

// The autofill button: searches again and steps the field to the next path
// found; with nothing found the field is left as it is. Runtimes found
// whose paths cannot be held are told (`refused`) and never put there.
void cycle_java_path(const JavaPathField& field);

}  // namespace launch
