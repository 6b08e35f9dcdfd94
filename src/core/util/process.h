// Process and window lookup, COM set-up and the platform query.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace util {

int process_exists(uint32_t pid);
int process_exists_copy(uint32_t pid);
// The first visible top-level window of the process whose title and class
// hold the parts. Budget in ms: -1 means a year; every window is looked at
// at least once, however short the budget.
HWND find_process_window(uint32_t pid, std::string_view title_part = {}, std::string_view class_part = {},
                         int64_t budget_ms = -1);
uint32_t window_process_id(HWND window);
std::string window_title(HWND window);
std::string window_class_name(HWND window);
int is_64bit_windows();

void initialize_com();
void initialize_com_copy();
void uninitialize_com();

}  // namespace util
