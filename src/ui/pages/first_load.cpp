#include "ui/pages/first_load.h"

#include <windows.h>

#include "core/util/files.h"
#include "kit/kit.h"
#include "launch/game_log_window.h"
#include "launch/launch_globals.h"
#include "online/online_globals.h"
#include "ui/main_window.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/download_page.h"
#include "ui/pages/update_offer.h"
#include "ui/wallpaper.h"

namespace ui {

void start_first_load(kit::Form& form) {
    static std::uintptr_t timer = 0;
    static kit::Form* owner = nullptr;
    owner = &form;
    timer = form.set_timer(1, [] {
        // Once: the timer goes before anything that waits pumping messages.
        owner->kill_timer(timer);
        first_load();
    });
}

namespace {

// The steps wait pumping messages: a close of the window in the meantime
// ends that nested loop's quit message, so it is posted again here.
bool window_gone() {
    if (main_window && main_window->form.exists()) return false;
    PostQuitMessage(0);
    return true;
}

}  // namespace

void first_load() {
    // The account file's script stores, when there is a file to read (a
    // first account added later is written with stores of its own).
    if (util::file_exists(account_file_path())) online::make_account_stores();
    // The game-log window is loaded hidden at start-up, before any launch;
    // here, once the main window has shown, so the player does not wait
    // for it.
    launch::game_log_window.load();
    load_accounts();
    if (window_gone()) return;
    load_version_catalog();
    if (window_gone()) return;
    // The decoded wallpaper, and the bytes of the copies the window shows,
    // are let go while the launcher idles; a change of blur or the first
    // visit of another page reads them again.
    keep_wallpaper_copies();
    release_wallpaper_pixels();
    let_go_of_start_copy_bytes();
    if (launch::launcher_toolkit) launch::launcher_toolkit->trim_working_set();
    if (main_window) main_window->form.let_go_of_buffer();
    if (settings_from_controls().update_notice) check_update_offer();
    window_gone();
}

}  // namespace ui
