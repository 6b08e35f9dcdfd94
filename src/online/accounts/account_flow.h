// What the launcher does with accounts outside the account file: checking the
// selected account before a launch (validate, refresh), adding accounts from
// a login, and the 38-pixel head images the account list shows.
//
// The window side is reached only through AccountFlowView, so the flow runs
// headless in tests. Network work runs on a worker while the calling thread
// waits pumping window messages; a second job of a kind asked for while one
// still runs is refused (a worker is never stopped from outside).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/accounts/account_store.h"

namespace online {

// One row of the account list as the window shows it.
struct AccountListRow {
    std::string name;  // the row's name element
    bool selected = false;
};

class AccountFlowView {
public:
    virtual ~AccountFlowView() = default;
    // A message box with the confirm button "知道了" and no cancel button.
    virtual void show_message(const std::string& title, const std::string& content) = 0;
    virtual void switch_to_accounts_page() = 0;
    // The list's rows now (they can change while a job is waited for).
    virtual std::vector<AccountListRow> account_rows() = 0;
    virtual void set_row_name(std::size_t row, const std::string& name) = 0;
};

// Result text of a job refused because one of its kind still runs.
inline constexpr const char* kJobBusy = "上一个验证仍在进行，请稍候再试。";

// Checks the selected account before a launch; true when the launch may go
// on, with `out` filled. Renewed tokens and a new profile name go into the
// record (found again by uuid and kind after the wait, so a row deleted
// meanwhile never makes another record take them) and its row.
bool validate_selected_account(AccountFlowView& view, std::vector<AccountRecord>& accounts, AccountRecord& out);

// Validates `record`'s token and refreshes it when the server no longer
// takes it; 1 when the result is "成功" or "未过期" (at once for offline
// records). On "成功" the profiles are handed out and the head of the one
// with the record's uuid (the account being launched) is cached.
int run_validation_job(const AccountRecord& record, std::vector<AuthProfile>& profiles, std::string& result);

// Logs in (official, passport or external); 1 on "成功" with the profiles
// handed out, else 0 with `profiles` unchanged.
// Offline: 1 at once (the caller makes the profile).
int run_auth_job(const std::string& user, const std::string& password, const std::string& server_url,
                 const std::string& server_id, int32_t type, std::vector<AuthProfile>& profiles, std::string& result);

// The add-account inputs of one kind.
struct AddAccountInput {
    int32_t type = 0;  // AccountType
    std::string user_name;
    std::string password;
    std::string game_name;       // offline
    std::string server_id;       // passport
    std::string server_address;  // external
};

// The add flow after the page's completeness check: logs in (or makes the
// offline profile), caches the heads of the new accounts the list will show
// (its first kMaxAccountRows rows), then replaces older records of the same
// profile and appends the new ones, unselected. False (with the
// "登入帐户失败(-1)" box and `accounts` unchanged) when the login fails.
bool add_accounts(AccountFlowView& view, std::vector<AccountRecord>& accounts, const AddAccountInput& input);

// Puts the profiles of a successful login into `accounts`: every record of
// the same uuid and kind, and every offline record of the same name, goes;
// the new records are appended unselected.
void merge_new_accounts(std::vector<AccountRecord>& accounts, const AddAccountInput& input,
                        const std::vector<AuthProfile>& profiles);

// The id offline servers derive from a name: the name-based (version 3) UUID
// of "OfflinePlayer:" + the name in UTF-8, as 32 lowercase hex digits.
// `name` is code page 936.
std::string offline_uuid(const std::string& name);

// A 38 x 38 PNG of the profile's head, fetched and rendered on a worker:
// kind 1 official, 2 passport, 3 external. Empty when any step fails.
std::string fetch_head_image(int32_t kind, const std::string& name, const std::string& id,
                             const std::string& server_id, const std::string& server_address);

// <data folder>\cache\head\ + the safe file name of the player's head.
std::string head_image_path(const std::string& player_name);
// Writes the head image only when the bytes decode as a 38 x 38 image, so a
// failed fetch never replaces a good head. True when written.
bool store_head_image(const std::string& player_name, const std::string& png);

}  // namespace online
