// The long-lived objects of the game side, made at start-up and destroyed
// at the end of the program.
#pragma once

#include "core/util/lock.h"
#include "launch/toolkit/launcher_toolkit.h"

namespace launch {

extern LauncherToolkit* launcher_toolkit;
// Guards the game-log view and its counters.
extern util::Lock* game_log_lock;

// Makes the toolkit, the game process and its logger, and connects the
// game's output to the game-log window. Needs the utility layer's objects.
void init_launch_globals();
// Destroys the log window first, so a reader still running for a game that
// outlives the launcher finds nothing to append to, then the rest. The game
// itself keeps running.
void release_launch_globals();

}  // namespace launch
