#include "launch/launch_globals.h"

#include "launch/game_log_window.h"
#include "launch/game_process.h"

namespace launch {

LauncherToolkit* launcher_toolkit = nullptr;

void init_launch_globals() {
    if (!launcher_toolkit) launcher_toolkit = new LauncherToolkit();
    init_game_process();
    set_output_handlers(on_game_stdout, on_game_stderr);
}

void release_launch_globals() {
    set_output_handlers(nullptr, nullptr);
    game_log_window.form.destroy();
    release_game_process();
    delete launcher_toolkit;
    launcher_toolkit = nullptr;
}

}  // namespace launch
