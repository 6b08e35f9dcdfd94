#include "core/util/globals.h"

namespace util {

ThreadPool* download_thread_pool = nullptr;
Lock* download_progress_lock = nullptr;
Lock* game_log_lock = nullptr;
ZipReader* zip_reader = nullptr;

void init_util_globals() {
    if (!download_thread_pool) download_thread_pool = new ThreadPool();
    if (!download_progress_lock) download_progress_lock = new Lock();
    if (!game_log_lock) game_log_lock = new Lock();
    if (!zip_reader) zip_reader = new ZipReader();
}

void release_util_globals() {
    // The pool's destructor stops it and waits until every worker has left.
    delete download_thread_pool;
    download_thread_pool = nullptr;
    delete download_progress_lock;
    download_progress_lock = nullptr;
    delete game_log_lock;
    game_log_lock = nullptr;
    delete zip_reader;
    zip_reader = nullptr;
}

}  // namespace util
