// Where write_file_atomic stands, told at each of its steps: a crash test
// stops a save at one of them and ends the process there. The program's
// own definition (save_steps.cpp) does nothing; a test program that needs
// the stop defines the routine itself, and the linker then takes that one
// instead, so tavro.exe never carries it.
#pragma once

#include <string_view>

#include "core/util/files.h"

namespace util::detail {

void reached_save_step(SaveStep step, std::wstring_view target);

}  // namespace util::detail
