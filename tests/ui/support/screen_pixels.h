// What the player sees, read from the window's captured pixels, and
// screenshots of it: all of it is in common/pixels.h, which the kit's
// tests share.
#pragma once

#include "common/pixels.h"
