#include "ui/account_saves.h"

#include "online/online_globals.h"

namespace ui {

namespace {

// Before the globals are made (or after), each call stands alone.
online::AccountFileSeen& seen_file(online::AccountFileSeen& alone) {
    return online::account_file_seen ? *online::account_file_seen : alone;
}

}  // namespace

const char kAccountsChangedElsewhereTitle[] = "帐户文件已另存";

int32_t read_accounts(const std::string& path, std::vector<online::AccountRecord>& accounts) {
    online::AccountFileSeen alone;
    online::AccountFileSeen& seen = seen_file(alone);
    // One read: the file as found is the file whose accounts were read.
    return online::read_account_file(path, accounts, seen);
}

bool save_accounts(const std::string& path, const std::vector<online::AccountRecord>& accounts,
                   std::string* kept_as) {
    online::AccountFileSeen alone;
    return online::save_account_changes(path, accounts, seen_file(alone), kept_as) != online::AccountSave::failed;
}

std::string accounts_changed_elsewhere_message(const std::string& path, const std::string& kept_as) {
    return "启动器运行期间，另一个程序改写了帐户文件：\r\n" + path + "\r\n它写入的内容已原样另存为：\r\n" + kept_as +
           "\r\n启动器中的帐户已写入原来的文件。";
}

}  // namespace ui
