#pragma once
#include "core/json/script_json_store.h"
