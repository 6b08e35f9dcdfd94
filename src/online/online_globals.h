// The long-lived objects of the accounts and downloads side, made at
// start-up and destroyed at the end of the program.
#pragma once

#include "core/util/lock.h"
#include "core/util/thread_pool.h"

namespace online {

// Made stopped; the first download batch starts it.
extern util::ThreadPool* download_thread_pool;
// Guards the progress records of the running download batch.
extern util::Lock* download_progress_lock;

void init_online_globals();
// Stops the pool and waits for its workers before anything is freed.
void release_online_globals();

}  // namespace online
