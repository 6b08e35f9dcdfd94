// The few calls through which layers below the window reach it: the
// message box, the page switch and the version list refresh. Start-up fills
// them; until then they do nothing (a question counts as cancelled).
#pragma once

#include <cstdint>
#include <string>

namespace program {

struct UiCalls {
    int32_t (*show_message_box)(const std::string& title, const std::string& content, const std::string& confirm,
                                const std::string& cancel) = nullptr;
    void (*switch_page)(int32_t page) = nullptr;
    void (*refresh_version_list)() = nullptr;
};

extern UiCalls ui_calls;

int32_t show_message_box(const std::string& title, const std::string& content, const std::string& confirm,
                         const std::string& cancel = {});
void switch_page(int32_t page);
void refresh_version_list();

}  // namespace program
