#pragma once
#include "util/support/http_mock.h"
