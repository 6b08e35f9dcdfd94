#include "ui/startup.h"

#include "core/util/globals.h"
#include "launch/launch_globals.h"

namespace ui {

void init_globals() {
    util::init_util_globals();
    launch::init_launch_globals();
}

void release_globals() {
    // The launch side first: its log window uses the utility layer's lock.
    launch::release_launch_globals();
    util::release_util_globals();
}

}  // namespace ui
