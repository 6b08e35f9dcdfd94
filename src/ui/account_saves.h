// account.json as the launcher reads and writes it while another program
// (a second launcher on the same game, an editor) may write it too: what
// that one wrote is the player's. A save of accounts the launcher did not
// change writes nothing; one that has changes of its own over a file
// changed meanwhile keeps that file aside as found first, and names it.
#pragma once

#include <string>
#include <vector>

#include "online/accounts/account_store.h"

namespace ui {

// Reads the accounts at `path` into `accounts`, as online::read_account_file,
// and remembers the file as it was found.
int32_t read_accounts(const std::string& path, std::vector<online::AccountRecord>& accounts);

// Saves `accounts` to `path` (online::save_account_changes). True when the
// file holds them, or rightly holds what it held; `kept_as` names the copy
// of a file another program changed since, when one was kept.
bool save_accounts(const std::string& path, const std::vector<online::AccountRecord>& accounts,
                   std::string* kept_as = nullptr);

// The box that names that copy: its title and its content.
extern const char kAccountsChangedElsewhereTitle[];
std::string accounts_changed_elsewhere_message(const std::string& path, const std::string& kept_as);

}  // namespace ui
