// The program's own calls to a system function, turned to one of ours: the
// slot of the program's import table that the loader filled for it is
// written over (data, not code: no executable memory). Calls the system
// makes inside itself, and those of other modules, are not turned.
#pragma once

#include <cstddef>

namespace strict {

struct ImportReplacement {
    const char* name;  // as the module exports it
    void* ours;
    void** real;  // receives the system's function
};

// For each of `list` that the program imports from `module` (a DLL name,
// any case), its slot now calls `ours`; *real is set first, for every one
// of them (null, and the slot left alone, when `module` has no such
// function). Call it before any other thread runs.
void replace_imports(const char* module, const ImportReplacement* list, std::size_t count);

}  // namespace strict
