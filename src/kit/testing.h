// Moved to the test-support library: include "kit/testing/testing.h".
#pragma once
#include "kit/testing/testing.h"
