// The launch button's road from a click to a running game.
#pragma once

#include <cstdint>

namespace ui {

// The launch button's click.
void launch_selected_version();
// Refuses an invalid Java path, memory or window size with a message and
// opens the settings page; true when the launch may go on.
bool check_launch_settings();

}  // namespace ui
