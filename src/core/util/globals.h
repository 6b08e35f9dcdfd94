// The long-lived objects of the utility layer. Start-up makes them before
// any window exists and the end of the program destroys them.
#pragma once

#include "core/util/lock.h"
#include "core/util/thread_pool.h"
#include "core/util/zip_reader.h"

namespace util {

// Made stopped; the first download batch starts it.
extern ThreadPool* download_thread_pool;
// Guards the progress records of the running download batch.
extern Lock* download_progress_lock;
// Guards the game-log view and its counters.
extern Lock* game_log_lock;
extern ZipReader* zip_reader;

void init_util_globals();
// Stops the pool and waits for its workers before anything is freed.
void release_util_globals();

}  // namespace util
