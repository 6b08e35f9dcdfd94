/*
 * Creates the shared ZipReader once at start-up and frees it at shutdown.
 */
#include "core/util/globals.h"

namespace util {

ZipReader* zip_reader = nullptr;

void init_util_globals() {
    if (!zip_reader) zip_reader = new ZipReader();
}

void release_util_globals() {
    delete zip_reader;
    zip_reader = nullptr;
}

}  // namespace util
