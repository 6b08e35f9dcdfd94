// The launch button's road from a click to a running game: the settings
// check, the account validation, the completion of missing files, natives,
// the authentication agent and the start, each step shown on the button.
//
// Everything the flow needs of the window goes through LaunchFlowView, so
// the same flow runs behind the real window and headless in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "launch/version_repair.h"
#include "online/accounts/account_flow.h"
#include "online/download/download_manager.h"
#include "program/game_file_catalog.h"

namespace kit {
class Form;
}

namespace ui {

// The settings page as the flow reads it at launch time.
struct LaunchFlowSettings {
    std::string java_path;
    std::string memory;
    bool memory_auto = false;
    std::string window_width;
    std::string window_height;
    std::string jvm_arguments;
    std::string arguments_before;
    std::string arguments_after;
    bool skip_integrity = false;
    bool natives_unzip = true;
    bool isolation = false;
    bool json_fix = false;
    bool auto_join = false;
    std::string server;
    int32_t download_threads = 16;
    bool mix_source = false;
    bool show_game_log = false;
    int32_t after_launch = 0;  // AfterLaunch
};

class LaunchFlowView : public online::AccountFlowView {
public:
    // The settings check: on a failure the player has been told and sent to
    // the settings page.
    virtual bool check_settings() = 0;
    virtual LaunchFlowSettings settings() = 0;
    virtual void set_texts(const std::string& title, const std::string& subtitle) = 0;
    // Waits `ms`, the window staying alive meanwhile.
    virtual void pause(int ms) = 0;
    // The memory box's text (automatic memory), recoloured for its validity.
    virtual void set_memory_text(const std::string& text) = 0;
    // The player's accounts, in the account list's order.
    virtual std::vector<online::AccountRecord>& accounts() = 0;
    // The folder the agent jar is taken from (the launcher's own).
    virtual std::string program_folder() = 0;
    // Clears and shows the game-log window.
    virtual void open_game_log() = 0;
    // Starts the game monitor's once-a-second tick.
    virtual void start_monitor() = 0;
    // True once the launcher is closing: the flow stops at its next step
    // and above all starts no game. By default: once a pumping wait of this
    // thread has met the program's quit.
    virtual bool closing();
    // The launch goes on with version `id` after the description repair
    // split the merged version chosen into new ones (`id` is that version
    // itself, playing on, or the loader version): it becomes the selected
    // version and the one remembered (last_select). By default only that;
    // the window also lists the versions the split left, with it chosen.
    virtual void select_launched_version(const std::string& id);
    // True once the account list holds the accounts file's accounts (the
    // window reads them a moment after it shows). By default: always.
    virtual bool accounts_loaded() { return true; }

private:
    friend void handle_launch_click(LaunchFlowView&, const std::function<void()>&);
    friend void resume_held_launch(LaunchFlowView&, const std::function<void()>&);
    // A click came before the accounts were loaded.
    bool launch_held_ = false;
};

// True once `window` (the main window) is gone, or a pumping wait of this
// thread has met the program's quit: whatever waited stops at its next
// step (no game, no download, no box is started for a launcher that is no
// longer there).
bool launcher_closing(const kit::Form& window);

// Told of every text the flow and the monitor put on the launch button,
// before the button's animation (which may skip a text that is replaced at
// once) shows it. Tests follow the steps with it.
using LaunchTextsObserver = std::function<void(const std::string& title, const std::string& subtitle)>;
extern LaunchTextsObserver launch_texts_observer;

// The launch button's click: ignored while a launch, a game or a download
// batch runs; without a selected version `open_version_panel` runs. A
// click before the accounts are loaded is held (one launch, however many
// clicks) until resume_held_launch.
void handle_launch_click(LaunchFlowView& view, const std::function<void()>& open_version_panel);
// Once the accounts are loaded: the click held meanwhile, if any, goes on
// (unless the launcher is closing).
void resume_held_launch(LaunchFlowView& view, const std::function<void()>& open_version_panel);
// The whole flow for `version`.
void launch_selected_version(LaunchFlowView& view, std::string version);

// How many times the completion of one kind of file scans and downloads
// before the launch is given up with the missing files named.
constexpr int kCompletionPasses = 3;

// Missing files of `version`: kind 1 assets, kind 2 libraries (with
// natives and the client jar). `tasks` is replaced by what was found, each
// address mapped to `catalog`'s source; with `mix`, each file's host is
// drawn anew among the hosts that serve the source's layout. The scan runs
// on a worker while this thread dispatches messages.
int scan_missing_files(const program::GameFileCatalog& catalog, const std::string& version,
                       std::vector<online::DownloadTask>& tasks, int kind, bool mix);

// The hosts a mixed download draws from for `source`: only hosts that serve
// one layout, so any of them has every file the others have (the two
// mirrors; the official servers each serve one part, so they are not mixed).
std::vector<std::string> mix_hosts(const program::DownloadHosts& hosts, int32_t source);
// In each task's address, the `current` host (any letter case) becomes one
// drawn from `table`, anew for every task.
void mix_task_hosts(std::vector<online::DownloadTask>& tasks, const std::vector<std::string>& table,
                    const std::string& current, std::mt19937& random);

// The message that names the files still missing after the last pass.
std::string missing_files_message(const std::vector<online::DownloadTask>& missing);

// The box shown when the split of a merged description replaced
// descriptions the player had: it names where each one was kept.
extern const char kKeptDescriptionsTitle[];
std::string kept_descriptions_message(const std::vector<std::string>& copies);
// The same box for a whole split: the copies kept, and where a modpack's
// other files went when its id went to the plain game, or stayed.
std::string split_message(const launch::SplitOutcome& split);

}  // namespace ui
