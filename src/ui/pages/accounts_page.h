// The accounts page: one row per account with its head, name, kind badge
// and second line; a click selects the account to launch with, the row's
// delete area asks before removing it. Row i always shows accounts[i - 1].
// The account chip of the launch bar shows the selected account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"

namespace kit {
class Form;
}

namespace ui {

// Puts the list, its scroll bar, the empty hint and the spinner into the
// page's frame and the pictures into the account chip.
void build_accounts_page(kit::Form& form);

// Reads account.json into the accounts, fills the list and scrolls to the
// selected row (the first load does this once).
void load_accounts();
// True once load_accounts has read the file (or found none): from then on
// the list is the player's, an empty one included.
bool account_list_loaded();
// Refills the list from `records` (the head files are read on a worker
// while the window keeps running); 1.
int fill_account_list(const std::vector<online::AccountRecord>& records);
// Row events: a click on a row selects it (element 0: from code); a click
// on element 5 asks to delete that row's account, and a confirmed deletion
// is written to account.json at once.
void select_account(int32_t row, int32_t element);
void confirm_delete_account(int32_t row, int32_t element);
void update_account_list(int32_t removed_row);
void layout_account_list();
void scroll_account_list(int32_t offset);
void scroll_to_selected_account();
constexpr int32_t kMaxAccountRows = 257;

// <data folder>\account.json.
std::string account_file_path();
// The rows as the list shows them now, and a row's name (the launch's
// validation renames a row whose profile was renamed).
std::vector<online::AccountListRow> account_list_rows();
void set_account_row_name(std::size_t row, const std::string& name);

}  // namespace ui
