/*
 * Creates the download and account objects on the heap and frees them again. init_online_globals
 * makes each pointer that is still null and release_online_globals deletes them and nulls them, so
 * a second init keeps existing objects and an init after release makes new ones.
 */
#include "online/online_globals.h"

namespace online {

util::ThreadPool* download_thread_pool = nullptr;
util::Lock* download_progress_lock = nullptr;
std::vector<AccountRecord>* accounts = nullptr;
AccountFileSeen* account_file_seen = nullptr;
json::ScriptJsonStore* account_json_root = nullptr;
json::ScriptJsonStore* account_json_entry = nullptr;
json::ScriptJsonStore* account_json_data = nullptr;

void init_online_globals(bool account_stores) {
    if (!download_thread_pool) download_thread_pool = new util::ThreadPool();
    if (!download_progress_lock) download_progress_lock = new util::Lock();
    if (!accounts) accounts = new std::vector<AccountRecord>();
    if (!account_file_seen) account_file_seen = new AccountFileSeen();
    // The three account stores may be skipped here and made later through make_account_stores,
    // which also leaves already-made stores in place.
    if (account_stores) make_account_stores();
}

void make_account_stores() {
    if (!account_json_root) account_json_root = new json::ScriptJsonStore();
    if (!account_json_entry) account_json_entry = new json::ScriptJsonStore();
    if (!account_json_data) account_json_data = new json::ScriptJsonStore();
}

void release_online_globals() {
    // The pool's destructor stops it and waits until every worker has left.
    delete download_thread_pool;
    download_thread_pool = nullptr;
    // Freed only after the pool has stopped, so no worker is still running when the lock and the
    // account objects below go.
    delete download_progress_lock;
    download_progress_lock = nullptr;
    delete account_json_data;
    account_json_data = nullptr;
    delete account_json_entry;
    account_json_entry = nullptr;
    delete account_json_root;
    account_json_root = nullptr;
    delete accounts;
    accounts = nullptr;
    delete account_file_seen;
    account_file_seen = nullptr;
}

}  // namespace online
