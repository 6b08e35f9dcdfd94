// How the checks name what they find: the place of an address, a
// window's class, whether a thread still runs.
#pragma once

#include <string>

struct HWND__;

namespace strict {

// "module+0xoffset", or the bare address outside every module.
std::string place_of(void* address);
// A window's class name, as UTF-8.
std::string class_of(HWND__* window);
bool thread_alive(unsigned long id);

}  // namespace strict
