/*
 * Forwards each call to its function pointer in ui_calls when one is set. When unset, the page
 * switch and the refresh do nothing and the message box returns 2.
 */
#include "program/ui_calls.h"

namespace program {

UiCalls ui_calls;

int32_t show_message_box(const std::string& title, const std::string& content, const std::string& confirm,
                         const std::string& cancel) {
    return ui_calls.show_message_box ? ui_calls.show_message_box(title, content, confirm, cancel) : 2;
}

void switch_page(int32_t page) {
    if (ui_calls.switch_page) ui_calls.switch_page(page);
}

void refresh_version_list() {
    if (ui_calls.refresh_version_list) ui_calls.refresh_version_list();
}

}  // namespace program
