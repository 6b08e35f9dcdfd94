// Start-up and teardown of the program's global objects.
#pragma once

#include <string>

namespace ui {

// Makes every long-lived object, lower layers first, before any window.
void init_globals();
// Destroys them in the reverse order.
void release_globals();

// Makes the data folder and the game folder when missing (both already
// named by init_game_folder); true when both exist afterwards.
bool make_program_folders();

// After init_globals and init_game_folder: records the launcher's own
// version text, makes the two folders and loads the windows the program
// keeps hidden until needed (the game-log window), then creates and shows
// the main window. False when the main window could not be created.
bool start_program(const std::string& version);

}  // namespace ui
