#include "ui/pages/first_load.h"

#include "kit/kit.h"
#include "launch/launch_globals.h"
#include "ui/main_window.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/download_page.h"
#include "ui/pages/update_offer.h"

namespace ui {

void start_first_load(kit::Form& form) {
    static std::uintptr_t timer = 0;
    static kit::Form* owner = nullptr;
    owner = &form;
    timer = form.set_timer(1, [] {
        // Once: the timer goes before anything that waits pumping messages.
        owner->kill_timer(timer);
        first_load();
    });
}

void first_load() {
    load_accounts();
    load_version_catalog();
    if (launch::launcher_toolkit) launch::launcher_toolkit->trim_working_set();
    if (settings_from_controls().update_notice) check_update_offer();
}

}  // namespace ui
