#pragma once
#include <windows.h>

namespace app {
// Runs the whole program, message loop included; returns the exit code.
int run(HINSTANCE instance, int show);
}
