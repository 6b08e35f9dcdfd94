// The game monitor: once a second after a start it looks at the game
// through its process handle, waits for the game's first window, then shows
// the running state and steps the launcher aside as the player chose; when
// the game has gone it brings the launcher back to idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/accounts/account_store.h"

namespace ui {

class GameMonitorView {
public:
    virtual ~GameMonitorView() = default;
    virtual void set_texts(const std::string& title, const std::string& subtitle) = 0;
    // A message box with the confirm button "知道了"; returns when closed.
    virtual void show_message(const std::string& title, const std::string& content) = 0;
    // Shows the game-log window as it is (the game's output kept).
    virtual void show_game_log() = 0;
    virtual void set_minimised(bool minimised) = 0;
    // AfterLaunch: what the player chose for the running game.
    virtual int32_t after_launch() = 0;
    // Writes the account and settings files and ends the launcher.
    virtual void close_launcher() = 0;
    virtual void stop_monitor() = 0;
};

// The account list as the launcher leaves it, into account.json at `path`.
// A list that was loaded from the file is written whatever it holds (an
// empty one too: the player deleted every account). One never loaded (a
// close before the first load read the file) that is empty never replaces
// a file that still holds accounts. True when the file holds the list, or
// was rightly left alone. Through save_accounts: a list the launcher did not
// change leaves what another program wrote meanwhile, and `kept_as` names
// the copy of such a file that a changed list was written over.
bool save_accounts_on_close(const std::string& path, const std::vector<online::AccountRecord>& accounts,
                            bool list_loaded = false, std::string* kept_as = nullptr);

// One tick of the monitor (the timer's routine).
void watch_game_process(GameMonitorView& view);

// Whether the game of the latest launch still runs, asked of its process
// handle (a process id can be reused by another program once the game has
// gone; the handle cannot).
bool game_alive();

// The game's window once the monitor has found it, and whether it has acted
// on it; both 0 while waiting and again after the game has ended.
extern void* game_window;
extern bool game_window_seen;

}  // namespace ui
