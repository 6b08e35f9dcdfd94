// The files a player's earlier start left in the launcher's folder, for
// the tests that run the whole program.
#pragma once

#include <string>

#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"

namespace app_test {

// An account.json holding one offline account, selected.
inline bool write_offline_account(const std::string& file, const std::string& name) {
    online::AccountRecord r;
    r.ID = name;
    r.type = online::ACCOUNT_OFFLINE;
    r.uuid = online::offline_uuid(name);
    r.select = true;
    return online::write_account_file(file, {r});
}

}  // namespace app_test
