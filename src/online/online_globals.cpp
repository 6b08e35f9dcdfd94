#include "online/online_globals.h"

namespace online {

std::vector<AccountRecord>* accounts = nullptr;
json::ScriptJsonStore* account_json_root = nullptr;
json::ScriptJsonStore* account_json_entry = nullptr;
json::ScriptJsonStore* account_json_data = nullptr;

void init_online_globals() {
    accounts = new std::vector<AccountRecord>();
    account_json_root = new json::ScriptJsonStore();
    account_json_entry = new json::ScriptJsonStore();
    account_json_data = new json::ScriptJsonStore();
}

void release_online_globals() {
    delete account_json_data;
    delete account_json_entry;
    delete account_json_root;
    delete accounts;
    account_json_data = account_json_entry = account_json_root = nullptr;
    accounts = nullptr;
}

}  // namespace online
