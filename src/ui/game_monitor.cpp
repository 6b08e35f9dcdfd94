/*
 * One tick of the game monitor, run by a timer while a game runs. While the game's process lives,
 * the first tick that finds its window records it in game_window, and the next acts once on the
 * player's after-launch choice, marked by game_window_seen. Once the process has ended, the tick
 * stops the monitor, reports a failed start if no window was seen, and returns the launcher and
 * the shared game state to idle.
 */
#include "ui/game_monitor.h"

#include <windows.h>

#include "core/util/process.h"
#include "launch/game_launch.h"
#include "program/state.h"
#include "ui/account_saves.h"
#include "ui/settings.h"

namespace ui {

void* game_window = nullptr;
bool game_window_seen = false;

bool save_accounts_on_close(const std::string& path, const std::vector<online::AccountRecord>& accounts,
                            bool list_loaded, std::string* kept_as) {
    if (kept_as) kept_as->clear();
    // An empty list that was never loaded leaves alone a file that still holds at least one
    // account.
    if (accounts.empty() && !list_loaded) {
        std::vector<online::AccountRecord> stored;
        if (online::read_account_file(path, stored) > 0) return true;
    }
    return save_accounts(path, accounts, kept_as);
}

bool game_alive() {
    HANDLE process = launch::game_process_handle();
    // A zero wait returns WAIT_TIMEOUT only while the process has not ended.
    return process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void watch_game_process(GameMonitorView& view) {
    if (game_alive()) {
        if (game_window == nullptr) {
            // The first tick that finds the window only records it.
            game_window = util::find_process_window(static_cast<uint32_t>(program::game_pid.load()), {}, {}, 1);
            return;
        }
        if (game_window_seen) return;
        game_window_seen = true;
        view.set_texts("游戏运行中", "");
        int32_t action = view.after_launch();
        if (action == AFTER_CLOSE)
            view.close_launcher();
        else if (action == AFTER_MINIMISE)
            view.set_minimised(true);
        return;
    }
    // Stopped first: the message box below dispatches messages, and a
    // second tick must not run this branch again meanwhile.
    view.stop_monitor();
    if (!game_window_seen) {
        view.set_texts("游戏启动失败", "窗口未出现");
        view.show_message("启动失败", "Minecraft窗口未出现，游戏启动异常。");
        view.show_game_log();
    }
    view.set_minimised(false);
    view.set_texts("启动游戏", program::selected_version);
    // Cleared so that the next launch waits for its own window again.
    program::game_running = false;
    program::game_pid = 0;
    game_window = nullptr;
    game_window_seen = false;
}

}  // namespace ui
