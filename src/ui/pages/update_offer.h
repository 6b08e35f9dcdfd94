// The new-version button: shown when the update manifest names a newer
// launcher; its click offers the update and, confirmed, downloads, checks
// and starts the new program.
#pragma once

#include <cstdint>

namespace kit {
class Form;
}

namespace ui {

void build_update_offer(kit::Form& form);
// Checks the manifest (the window keeps running); shows the button and
// returns 1 when a newer version is offered.
int32_t check_update_offer();
// The button's click.
void offer_update();

}  // namespace ui
