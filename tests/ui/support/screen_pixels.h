// What the player sees, read from the window's captured pixels, and
// screenshots of it: all of it is in common/pixels.h, which the kit's
// tests share.
#pragma once

#include <gtest/gtest.h>

#include "common/pixels.h"
#include "kit/kit.h"

namespace uitest {

// The form as it draws now: painted at once, then captured from its own
// window, whatever lies over it on the screen.
inline Shot painted_shot(kit::Form& form) {
    form.paint_now();
    Shot shot;
    EXPECT_TRUE(capture(form.handle(), shot)) << "the form could not be captured";
    return shot;
}

}  // namespace uitest
