// The long-lived objects of the utility layer. Start-up makes them before
// any window exists and the end of the program destroys them.
#pragma once

#include "core/util/zip_reader.h"

namespace util {

extern ZipReader* zip_reader;

void init_util_globals();
void release_util_globals();

}  // namespace util
