// The long-lived objects of the accounts and downloads side, made at
// start-up and destroyed at the end of the program.
#pragma once

#include <vector>

#include "core/script/script_json_store.h"
#include "core/util/lock.h"
#include "core/util/thread_pool.h"
#include "online/accounts/account_store.h"

namespace online {

// Made stopped; the first download batch starts it.
extern util::ThreadPool* download_thread_pool;
// Guards the progress records of the running download batch.
extern util::Lock* download_progress_lock;

// The player's accounts, in the order of account.json and of the account list.
extern std::vector<AccountRecord>* accounts;
// account.json as the launcher last read or wrote it (save_account_changes).
extern AccountFileSeen* account_file_seen;
// The stores through which account.json is written and read; they belong to
// the thread that made them (the window thread). Until they are made, each
// read or write makes stores of its own.
extern json::ScriptJsonStore* account_json_root;
extern json::ScriptJsonStore* account_json_entry;
extern json::ScriptJsonStore* account_json_data;

// With `account_stores` false the stores are left for make_account_stores()
// (each holds a script engine, which a start need not wait for).
void init_online_globals(bool account_stores = true);
void make_account_stores();
// Stops the pool and waits for its workers before anything is freed.
void release_online_globals();

}  // namespace online
