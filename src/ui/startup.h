// Start-up and teardown of the program's global objects.
#pragma once

#include <string>

namespace ui {

// Makes every long-lived object, lower layers first, before any window.
void init_globals();
// Destroys them in the reverse order.
void release_globals();

}  // namespace ui
