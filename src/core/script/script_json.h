#pragma once
#include "core/json/script_json.h"
