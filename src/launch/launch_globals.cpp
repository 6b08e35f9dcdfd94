/*
 * Sets up and tears down the game side's shared objects. Init makes the toolkit and log lock only
 * if they are still null, then starts the game process and routes its output to the log handlers.
 */
#include "launch/launch_globals.h"

#include "launch/game_log_window.h"
#include "launch/game_process.h"

namespace launch {

LauncherToolkit* launcher_toolkit = nullptr;
util::Lock* game_log_lock = nullptr;

void init_launch_globals() {
    if (!launcher_toolkit) launcher_toolkit = new LauncherToolkit();
    if (!game_log_lock) game_log_lock = new util::Lock();
    init_game_process();
    set_output_handlers(on_game_stdout, on_game_stderr);
    output_end_routine = on_game_output_end;
}

void release_launch_globals() {
    // Output callbacks are detached before the window and process are destroyed.
    set_output_handlers(nullptr, nullptr);
    output_end_routine = nullptr;
    game_log_window.form.destroy();
    release_game_process();
    delete launcher_toolkit;
    launcher_toolkit = nullptr;
    delete game_log_lock;
    game_log_lock = nullptr;
}

}  // namespace launch
