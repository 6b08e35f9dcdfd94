#include "app/program.h"

#include "program/state.h"
#include "ui/startup.h"

namespace app {

int run(HINSTANCE instance, int show) {
    ui::init_globals();
    program::init_game_folder();
    const ui::StartOutcome started = ui::start_program(TAVRO_VERSION_TEXT);
    if (started != ui::StartOutcome::running) {
        // No window (no desktop to show it on, say, or the launcher that
        // has the folder shows instead): nothing would ever end the message
        // loop, so end here.
        ui::release_globals();
        return started == ui::StartOutcome::handed_over ? 0 : 1;
    }
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ui::release_globals();
    return static_cast<int>(msg.wParam);
}

}  // namespace app
