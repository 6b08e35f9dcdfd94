// The copies kept of files the launcher replaces or could not read, as
// write_file_atomic and keep_file_aside make them, and the temporaries
// both writers leave when a process dies mid-way.
#pragma once

#include <string>

#include "core/util/detail/kept_copy_clock.h"
#include "core/util/detail/kept_copy_link.h"

namespace util::detail {

// The copy a save keeps of the file at `path` right before its rename puts
// the new file there: a copy kept earlier that holds the same bytes (the
// one the player was told of) is the copy; else a second name of the file
// (the rename follows at once, so that name is the old file's only one),
// or its bytes copied where the volume or the file takes no more names.
// 1 a copy made now, 0 one found, -1 none could be made; `kept` names the
// copy.
int keep_in_save(const std::wstring& path, std::wstring& kept);

// Temporaries of `target` ("<target>.tmp<pid>-<tid>") left by writers that
// died between making them and renaming them. A writer holds its temporary
// open, unshared, from creation to rename, so one that can be opened for
// deletion belongs to no writer any more (whatever became of its process
// id).
void remove_stale_temporaries(const std::wstring& target);

}  // namespace util::detail
