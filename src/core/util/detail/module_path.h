// The path of a loaded module, with the first buffer size open to tests
// (a small one walks the growth a path past MAX_PATH needs).
#pragma once

#include <cstddef>
#include <string>

namespace util::detail {

// `module` null: the running program. Empty when the system gives no name.
std::wstring module_path(void* module, size_t first_buffer);

}  // namespace util::detail
