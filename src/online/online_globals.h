// The long-lived objects of the online layer.
#pragma once

#include <vector>

#include "core/script/script_json_store.h"
#include "online/accounts/account_store.h"

namespace online {

// The player's accounts, in the order of account.json and of the account list.
extern std::vector<AccountRecord>* accounts;
// The three stores through which account.json is written; they belong to the
// thread that ran init_online_globals (the window thread).
extern json::ScriptJsonStore* account_json_root;
extern json::ScriptJsonStore* account_json_entry;
extern json::ScriptJsonStore* account_json_data;

void init_online_globals();
void release_online_globals();

}  // namespace online
