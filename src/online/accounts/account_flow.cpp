#include "online/accounts/account_flow.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <unordered_set>

#include "core/util/files.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "imaging/skin_image_tools.h"
#include "online/accounts/yggdrasil.h"
#include "online/detail/hash.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/state.h"

namespace online {
namespace {

constexpr int kHeadSize = 38;

// What a login or a validation brings back to the window thread.
struct AuthReply {
    std::string result;
    std::vector<AuthProfile> profiles;
};

// One of each kind at a time; a job still running makes the next one wait
// its turn by refusing it, never by stopping the worker.
util::WorkerJob validation_job{util::WorkerJob::REFUSE_WHILE_RUNNING};
util::WorkerJob auth_job{util::WorkerJob::REFUSE_WHILE_RUNNING};
util::WorkerJob head_job{util::WorkerJob::REFUSE_WHILE_RUNNING};

// The text a refused or unstarted job gives its caller.
const char* job_failure(const util::JobStart& start) {
    return start.outcome == util::JOB_REFUSED ? kJobBusy : kAuthUnknown;
}

AuthReply validation_job_worker(const AccountRecord& account) {
    AuthReply reply;
    int32_t type = account.type;
    if (type == ACCOUNT_OFFICIAL || type == ACCOUNT_PASSPORT || type == ACCOUNT_EXTERNAL) {
        std::string base = yggdrasil_base(account);
        reply.result = yggdrasil_validate(account.accessToken, account.clientToken, base);
        if (reply.result != kTokenValid)
            reply.result = yggdrasil_refresh(account.accessToken, account.clientToken, base, reply.profiles);
    }
    return reply;
}

std::string head_image_worker(int32_t kind, const std::string& name, const std::string& id,
                              const std::string& server_id, std::string site) {
    imaging::SkinImageTools tools;
    imaging::SkinSource source = kind == 2   ? imaging::SKIN_SOURCE_PASSPORT
                                 : kind == 3 ? imaging::SKIN_SOURCE_SKIN_SITE
                                             : imaging::SKIN_SOURCE_OFFICIAL;
    while (!site.empty() && site.back() == '/') site.pop_back();
    std::string skin = tools.download_skin(source, name, id, server_id, site);
    return skin.empty() ? std::string() : tools.render_head_front(skin, kHeadSize);
}

AuthReply auth_job_worker(const std::string& user, const std::string& password, const std::string& base) {
    AuthReply reply;
    reply.result = yggdrasil_authenticate(user, password, base, reply.profiles);
    return reply;
}

// The skin kind of an account kind (0: none).
int32_t head_kind(int32_t type) {
    if (type == ACCOUNT_OFFICIAL) return 1;
    if (type == ACCOUNT_PASSPORT) return 2;
    if (type == ACCOUNT_EXTERNAL) return 3;
    return 0;
}

// Fetches, renders and stores the heads of these profiles on one worker,
// one after another, while the caller waits pumping messages; a close stops
// it between heads.
void cache_heads(int32_t type, const std::vector<AuthProfile>& profiles, const std::string& server_id,
                 const std::string& server_address) {
    const int32_t kind = head_kind(type);
    if (kind == 0 || profiles.empty()) return;
    util::ensure_folder_exists(program::data_folder + "\\cache\\head");
    const std::string id_of_server = kind == 2 ? server_id : std::string();
    const std::string site = kind == 3 ? server_address : std::string();
    // A head is the account's picture, not the account: one that runs out
    // of memory (on the worker or here) is passed over, and the player is
    // told once; the login goes on.
    auto short_of_memory = std::make_shared<std::atomic<bool>>(false);
    const bool ran = platform::runs_within_memory([&] {
        head_job.run([=] {
            for (const AuthProfile& p : profiles) {
                if (util::stop_requested()) return;
                if (!platform::runs_within_memory([&] {
                        store_head_image(p.name, head_image_worker(kind, p.name, p.id, id_of_server, site));
                    }))
                    short_of_memory->store(true);
            }
        });
    });
    if (!ran || short_of_memory->load()) platform::report_out_of_memory();
}

// The profiles of a login whose accounts the list will show as rows. The
// merge keeps every record no profile replaces and appends one record per
// profile id (a later profile of the same id takes an earlier one's place),
// so the new records stand after the kept ones in the order of their last
// profile.
std::vector<AuthProfile> profiles_shown_after_merge(const std::vector<AccountRecord>& accounts, int32_t type,
                                                    const std::vector<AuthProfile>& profiles) {
    std::unordered_set<std::string> ids, names;
    for (const AuthProfile& p : profiles) {
        ids.insert(p.id);
        names.insert(p.name);
    }
    std::size_t row = 0;
    for (const AccountRecord& a : accounts)
        if (!(a.type == type && ids.count(a.uuid)) && !(a.type == ACCOUNT_OFFLINE && names.count(a.ID))) ++row;
    std::vector<AuthProfile> shown;
    for (std::size_t i = 0; i < profiles.size() && row < static_cast<std::size_t>(kMaxAccountRows); ++i) {
        bool replaced_later = false;
        for (std::size_t k = i + 1; k < profiles.size() && !replaced_later; ++k)
            replaced_later = profiles[k].id == profiles[i].id;
        if (replaced_later) continue;
        shown.push_back(profiles[i]);
        ++row;
    }
    return shown;
}

// Index of the record with this uuid and kind, or -1.
std::ptrdiff_t find_account(const std::vector<AccountRecord>& accounts, const std::string& uuid, int32_t type) {
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].uuid == uuid && accounts[i].type == type) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace

std::string offline_uuid(const std::string& name) {
    unsigned char d[16] = {};
    if (!detail::md5_digest("OfflinePlayer:" + platform::u16_to_utf8(platform::gbk_to_u16(name)), d)) return {};
    d[6] = static_cast<unsigned char>((d[6] & 0x0F) | 0x30);  // version 3
    d[8] = static_cast<unsigned char>((d[8] & 0x3F) | 0x80);  // the standard variant
    return util::lower_hex(d, 16);
}

std::string head_image_path(const std::string& player_name) {
    return program::data_folder + "\\cache\\head\\" + imaging::head_image_file_name(player_name);
}

bool store_head_image(const std::string& player_name, const std::string& png) {
    if (png.empty()) return false;
    imaging::SkinImageTools tools;
    imaging::GdipHandle image = tools.load_gdiplus_image(png);
    if (!image) return false;
    bool right_size = tools.image_width(image) == kHeadSize && tools.image_height(image) == kHeadSize;
    tools.release_gdiplus_image(image);
    if (!right_size) return false;
    util::ensure_folder_exists(program::data_folder + "\\cache\\head");
    return util::write_file_atomic(head_image_path(player_name), png);
}

std::string fetch_head_image(int32_t kind, const std::string& name, const std::string& id,
                             const std::string& server_id, const std::string& server_address) {
    std::string image;
    head_job.run([=] { return head_image_worker(kind, name, id, server_id, server_address); },
                 [&image](std::string head) { image = std::move(head); });
    return image;
}

int run_validation_job(const AccountRecord& record, std::vector<AuthProfile>& profiles, std::string& result) {
    if (record.type == ACCOUNT_OFFLINE) return 1;
    AuthReply reply;
    const util::JobStart started = validation_job.run([record] { return validation_job_worker(record); },
                                                      [&reply](AuthReply r) { reply = std::move(r); });
    if (!started) {
        result = job_failure(started);
        return 0;
    }
    result = reply.result;
    if (result != kAuthSuccess && result != kTokenValid) return 0;
    if (result == kAuthSuccess) {
        // Only the chosen account's head: the others the renewal names are
        // not what this launch plays with.
        std::vector<AuthProfile> chosen;
        for (const AuthProfile& p : reply.profiles)
            if (p.id == record.uuid) chosen = {p};
        cache_heads(record.type, chosen, record.permitId, record.authlibInjectorUrl);
    }
    profiles = reply.profiles;
    return 1;
}

int run_auth_job(const std::string& user, const std::string& password, const std::string& server_url,
                 const std::string& server_id, int32_t type, std::vector<AuthProfile>& profiles, std::string& result) {
    if (type == ACCOUNT_OFFLINE) return 1;
    AuthReply reply;
    const util::JobStart started =
        auth_job.run([=] { return auth_job_worker(user, password, yggdrasil_base(type, server_id, server_url)); },
                     [&reply](AuthReply r) { reply = std::move(r); });
    if (!started) {
        result = job_failure(started);
        return 0;
    }
    result = reply.result;
    if (result != kAuthSuccess) return 0;
    profiles = reply.profiles;
    return 1;
}

bool validate_selected_account(AccountFlowView& view, std::vector<AccountRecord>& accounts, AccountRecord& out) {
    std::vector<AccountListRow> rows = view.account_rows();
    if (rows.empty()) {
        view.show_message("貌似没有帐户呢！", "请先到左下角添加帐户后再启动游戏哦！");
        view.switch_to_accounts_page();
        return false;
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t row = kNone;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selected) {
            row = i;
            break;
        }
    // The list shows the first rows only (257): an account selected past
    // them is still the one the launch takes.
    const bool shown = row != kNone;
    for (std::size_t i = rows.size(); !shown && row == kNone && i < accounts.size(); ++i)
        if (accounts[i].select) row = i;
    if (row == kNone) {
        view.show_message("貌似没有选择帐户呢！", "请先到左下角选择帐户后再启动游戏哦！");
        view.switch_to_accounts_page();
        return false;
    }
    if (row >= accounts.size() || (shown && accounts[row].ID != rows[row].name)) {
        view.show_message("帐户验证时出现异常(-2)", "无效的非同名ID，请重新运行启动器！");
        return false;
    }
    // A name, an id or a token the account file holds with characters the
    // launcher lacks is held with "?" in their place: the game would be
    // given another player than the player's own.
    for (const auto& [key, label] : {std::pair{"ID", "角色名"}, {"uuid", "角色 ID"}, {"accessToken", "令牌"}}) {
        if (!holds_unheld_text(accounts[row], key)) continue;
        view.show_message("帐户无法原样使用", "帐户“" + accounts[row].ID + "”的" + label +
                                                  "含有启动器无法处理的字符，不能原样传给游戏，已停止启动。\r\n"
                                                  "请选择其他帐户。");
        return false;
    }
    if (accounts[row].type == ACCOUNT_OFFLINE) {
        out = accounts[row];
        return true;
    }
    const AccountRecord checked = accounts[row];
    std::vector<AuthProfile> profiles;
    std::string result;
    if (!run_validation_job(checked, profiles, result)) {
        view.show_message("验证帐户时出现错误(-1)，请重新登录", result);
        return false;
    }
    // Rows above may have gone while the job was waited for: the record is
    // found again by what identifies it, never by its old place.
    std::ptrdiff_t at = find_account(accounts, checked.uuid, checked.type);
    if (at < 0) {
        view.show_message("帐户验证时出现异常(-2)", "所选帐户在验证期间已被删除，请重新选择帐户！");
        return false;
    }
    AccountRecord& record = accounts[static_cast<std::size_t>(at)];
    if (result == kAuthSuccess) {
        const AuthProfile* match = nullptr;
        for (const AuthProfile& p : profiles)
            if (p.id == record.uuid) {
                match = &p;  // the last one that matches wins, as walking them in order would leave it
            }
        if (!match) {
            view.show_message("验证帐户时出现错误(-3)", "未能从返回的数据中找到玩家帐户信息，请重新登录帐户！");
            return false;
        }
        record.ID = match->name;
        record.accessToken = match->accessToken;
        record.clientToken = match->clientToken;
        view.set_row_name(static_cast<std::size_t>(at), record.ID);
    }
    out = record;
    return true;
}

void merge_new_accounts(std::vector<AccountRecord>& accounts, const AddAccountInput& input,
                        const std::vector<AuthProfile>& profiles) {
    for (const AuthProfile& p : profiles) {
        std::erase_if(accounts, [&](const AccountRecord& a) {
            return (a.uuid == p.id && a.type == input.type) || (a.type == ACCOUNT_OFFLINE && a.ID == p.name);
        });
        AccountRecord r;
        r.ID = p.name;
        r.type = input.type;
        r.uuid = p.id;
        r.time = util::local_unix_seconds();
        if (input.type != ACCOUNT_OFFLINE) {
            r.accessToken = p.accessToken;
            r.clientToken = p.clientToken;
        }
        if (input.type == ACCOUNT_OFFICIAL) r.userName = input.user_name;
        if (input.type == ACCOUNT_PASSPORT) r.permitId = input.server_id;
        if (input.type == ACCOUNT_EXTERNAL) r.authlibInjectorUrl = input.server_address;
        accounts.push_back(std::move(r));
    }
}

bool add_accounts(AccountFlowView& view, std::vector<AccountRecord>& accounts, const AddAccountInput& input) {
    std::vector<AuthProfile> profiles;
    if (input.type == ACCOUNT_OFFLINE) {
        std::string id = offline_uuid(input.game_name);
        if (id.empty()) {
            view.show_message("登入帐户失败(-1)", "无法生成离线帐户的UUID。");
            return false;
        }
        profiles.push_back({input.game_name, id, {}, {}});
    } else {
        std::string result;
        if (!run_auth_job(input.user_name, input.password, input.server_address, input.server_id, input.type,
                          profiles, result)) {
            view.show_message("登入帐户失败(-1)", result);
            return false;
        }
        // The heads of the accounts the list will show, before it shows them.
        cache_heads(input.type, profiles_shown_after_merge(accounts, input.type, profiles), input.server_id,
                    input.server_address);
    }
    view.switch_to_accounts_page();
    merge_new_accounts(accounts, input, profiles);
    return true;
}

}  // namespace online
