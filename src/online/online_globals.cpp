#include "online/online_globals.h"

namespace online {

util::ThreadPool* download_thread_pool = nullptr;
util::Lock* download_progress_lock = nullptr;

void init_online_globals() {
    if (!download_thread_pool) download_thread_pool = new util::ThreadPool();
    if (!download_progress_lock) download_progress_lock = new util::Lock();
}

void release_online_globals() {
    // The pool's destructor stops it and waits until every worker has left.
    delete download_thread_pool;
    download_thread_pool = nullptr;
    delete download_progress_lock;
    download_progress_lock = nullptr;
}

}  // namespace online
