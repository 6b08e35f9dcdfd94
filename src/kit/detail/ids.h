// Ids shared by components and control timers, unique in the process, so a
// component id can also be its timer id on the form's window.
#pragma once

namespace kit::detail {
int next_id();
}
