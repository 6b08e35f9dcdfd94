// The out-of-memory seam of every test program (common/failing_allocation.h),
// under the names the window's tests know it by.
#pragma once

#include "common/failing_allocation.h"
