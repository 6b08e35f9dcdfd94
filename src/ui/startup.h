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

// The settings the program takes from Tavro.ini once, at start, and keeps
// outside any control: the update manifest's address. An empty or missing
// key leaves no address, so the first load looks for no update.
void read_start_settings();

// The box a start shows in a folder the launcher cannot name (its path
// holds characters code page 936 lacks, and it has no short name): it
// would save nothing there. False (after the box) for such a folder.
extern const char kForeignFolderTitle[];
extern const char kForeignFolderText[];
bool check_run_folder(bool held);

enum class StartOutcome {
    running,      // the main window shows
    failed,       // no window could be made, or the folder cannot hold the launcher's files
    handed_over,  // another launcher has the data folder and was brought to the front
};

// After init_globals and init_game_folder: records the launcher's own
// version text, makes the two folders, takes the data folder (one launcher
// per folder: see take_data_folder), reads the start settings, loads the
// windows the program keeps hidden until needed (the game-log window), then
// creates and shows the main window. Failed when the main window could not
// be created, or the folder cannot hold the launcher's files (see
// check_run_folder).
StartOutcome start_program(const std::string& version);

}  // namespace ui
