// Alone in its file: a test program's own definition replaces this one
// at link time (see detail/save_steps.h).
#include "core/util/detail/save_steps.h"

namespace util::detail {

void reached_save_step(SaveStep, std::wstring_view) {}

}  // namespace util::detail
