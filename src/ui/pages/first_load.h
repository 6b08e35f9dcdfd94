// What the main window does once, a moment after it appeared: the accounts,
// the version catalogue and, when the player wants it, the update check.
#pragma once

namespace kit {
class Form;
}

namespace ui {

// Arms the one-shot 1 ms timer that runs first_load.
void start_first_load(kit::Form& form);
void first_load();

}  // namespace ui
