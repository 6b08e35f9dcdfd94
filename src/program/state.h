// Program-wide state shared by the subsystems.
//
// Start-up and the launch flow write these; the lower subsystems only read
// them. They live below every subsystem so that reading them needs no
// dependency on the user interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace program {

// <run folder>\.minecraft, no trailing backslash. Set once by
// init_game_folder before any window exists; never changed afterwards.
extern std::string game_folder;
// <run folder>\Tavro, no trailing backslash.
extern std::string data_folder;
// The launcher's own version text.
extern std::string version_text;
// The version chosen in the version list ("" when none).
extern std::string selected_version;

// Process id of the game the launch flow started; 0 when there is none.
extern std::atomic<int32_t> game_pid;
extern std::atomic<bool> game_running;
extern std::atomic<bool> game_launching;
extern std::atomic<bool> validating_account;

// Sets game_folder (and data_folder) from the running program's folder.
// `run_folder` overrides that folder (tests).
void init_game_folder(const std::string& run_folder = {});

}  // namespace program
