// The skinned UI kit in one include: forms, controls by kind, timers,
// custom components, the animated widgets and the kit's global objects.
#pragma once

#include "kit/component.h"
#include "kit/control.h"
#include "kit/controls.h"
#include "kit/easing.h"
#include "kit/form.h"
#include "kit/kit_globals.h"
#include "kit/ripple.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "kit/timers.h"
#include "kit/tween.h"
