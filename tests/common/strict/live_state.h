// The threads and windows the program has at one moment, and what of
// them (with the timers and hooks it set: watched_calls.h) is new since
// another: what the leftovers check counts (see leftovers.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct HWND__;

namespace strict {

struct ThreadKey {
    unsigned long id;
    std::uint64_t created;
    bool operator<(const ThreadKey& o) const { return std::tie(id, created) < std::tie(o.id, o.created); }
};

struct Snapshot {
    std::set<ThreadKey> threads;
    std::set<HWND__*> windows;
    std::uint64_t serial = 0;  // timers and hooks set after this are new
};

Snapshot take_snapshot();
// The live threads the program started (its own code's or the C runtime's),
// Wine's own left out: they come and go on Wine's time.
int program_thread_count();
// What there is now that was not there at `before`, described; empty when
// nothing.
std::vector<std::string> left_since(const Snapshot& before);

}  // namespace strict
