// The kit's long-lived animation objects, made by init_kit_globals and
// destroyed by release_kit_globals. Only the element numbers the program
// uses exist; any other number gives null.
//
//   value tweens 1, 2, 20, 101, 102, 103, 104, 201, 202
//   range tweens 1, 20, 202
//   ripple effects 1..5, loading spinners 1..3
#pragma once

#include "kit/ripple.h"
#include "kit/spinner.h"
#include "kit/tween.h"

namespace kit {

void init_kit_globals();
void release_kit_globals();

ValueTween* value_tween(int number);
RangeTween* range_tween(int number);
RippleEffect* ripple_effect(int number);
LoadingSpinner* loading_spinner(int number);

}  // namespace kit
