#include "program/state.h"

#include "core/util/files.h"

namespace program {

std::string game_folder;
std::string data_folder;
std::string version_text;
std::string selected_version;
std::atomic<int32_t> game_pid{0};
std::atomic<bool> game_running{false};
std::atomic<bool> game_launching{false};
std::atomic<bool> validating_account{false};

void init_game_folder(const std::string& run_folder) {
    std::string base = run_folder.empty() ? util::run_folder() : run_folder;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    game_folder = base + "\\.minecraft";
    data_folder = base + "\\Tavro";
}

}  // namespace program
