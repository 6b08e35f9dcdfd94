#include "program/state.h"

#include <windows.h>

#include "platform/text.h"

namespace program {

std::string game_folder;
std::string data_folder;
std::string version_text;
std::string selected_version;
std::atomic<int32_t> game_pid{0};
std::atomic<bool> game_running{false};
std::atomic<bool> game_launching{false};
std::atomic<bool> validating_account{false};

namespace {

std::string module_folder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    size_t slash = buf.find_last_of(L'\\');
    if (slash != std::wstring::npos) buf.resize(slash);
    return platform::from_wide(buf);
}

}  // namespace

void init_game_folder(const std::string& run_folder) {
    std::string base = run_folder.empty() ? module_folder() : run_folder;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    game_folder = base + "\\.minecraft";
    data_folder = base + "\\Tavro";
}

}  // namespace program
