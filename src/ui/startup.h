// Start-up and teardown of the program's global objects.
#pragma once

#include <string>

namespace ui {

// Makes every long-lived object, lower layers first, before any window.
void init_globals();
// Destroys them in the reverse order.
void release_globals();

// After init_globals and init_game_folder: records the launcher's own
// version text and loads the windows the program keeps hidden until
// needed (the game-log window).
void start_program(const std::string& version);

}  // namespace ui
