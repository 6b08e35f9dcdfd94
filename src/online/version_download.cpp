#include "online/version_download.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "core/json/json_document.h"
#include "core/json/reply_json.h"
#include "core/util/files.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "launch/version.h"
#include "launch/version_file.h"
#include "online/download/detail/file_check.h"
#include "online/download/download_manager.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/state.h"

namespace online {

VersionDownloadHooks version_download_hooks;

namespace {

// One lookup at a time.
util::WorkerJob client_jar_job{util::WorkerJob::REFUSE_WHILE_RUNNING};

ClientJarInfo client_jar_url_worker(const std::string& url) {
    ClientJarInfo info;
    int status = 0;
    util::WinInetAltOptions options;
    options.status_out = &status;
    options.max_body_bytes = static_cast<size_t>(kMostVersionDescriptionBytes);
    const util::Bytes body = util::web_request_wininet_alt(url, options);
    // Read as every reply is: the jar's address a text held as sent, its
    // digest such a text or none, its size a whole number or none. A digest
    // or a size of another kind (a number, an object, sent twice) would let
    // the jar in unchecked: the description names no jar then.
    json::ReplyJson doc;
    if (status != 200 || body.empty() || !doc.parse_utf8(body)) return info;
    const json::ReplyField address = doc.text_at("downloads.client.url");
    const json::ReplyField sha1 = doc.text_at("downloads.client.sha1");
    const int64_t size = doc.size_at("downloads.client.size");
    if (address.state != json::ReplyText::ok ||
        (sha1.state != json::ReplyText::ok && sha1.state != json::ReplyText::missing) ||
        size == json::ReplyJson::kNotANumber)
        return info;
    const program::GameFileCatalog* catalog = program::game_file_catalog;
    const program::DownloadHosts hosts = catalog ? catalog->hosts() : program::download_hosts;
    info.url = swap_launcher_host(address.text, program::download_source.load(), hosts);
    info.sha1 = sha1.text;
    info.size = size;
    return info;
}

// The downloaded description as it is installed under `id`: its bytes as
// served, or, when the server named it otherwise, with `id` as its id. ""
// when it is no JSON object.
std::string description_to_install(const std::string& path, const std::string& id) {
    bool ok = false;
    const std::string bytes = util::read_file(path, &ok, static_cast<uint64_t>(kMostVersionDescriptionBytes));
    json::JsonDocument doc;
    if (!ok || bytes.empty() || !doc.reset(util::utf8_to_gbk(bytes)) || doc.type_at() != json::JSON_OBJECT) return {};
    if (doc.type_at("id") == json::JSON_STRING && doc.get_string("id") == id) return bytes;
    return launch::description_for_folder(doc, id);
}

bool move_over(const std::string& from, const std::string& to) {
    return MoveFileExW(platform::to_wide(from).c_str(), platform::to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
           FALSE;
}

void remove_file(const std::string& path) { DeleteFileW(platform::to_wide(path).c_str()); }

}  // namespace

std::string swap_launcher_host(std::string_view url, int32_t source, const program::DownloadHosts& hosts) {
    const std::string& to = source == program::SOURCE_BMCLAPI  ? hosts.bmclapi_host
                            : source == program::SOURCE_MCBBS ? hosts.mcbbs_mirror_host
                                                              : hosts.official_launcher_host;
    return util::replace_text(url, hosts.official_launcher_host, to, -1, 1, false);
}

std::string fetch_client_jar_url(const std::string& description_url, ClientJarInfo* info) {
    ClientJarInfo client_jar_result;
    if (!client_jar_job.run([description_url] { return client_jar_url_worker(description_url); },
                            [&client_jar_result](ClientJarInfo i) { client_jar_result = std::move(i); }))
        return {};
    if (info) *info = client_jar_result;
    return client_jar_result.url;
}

namespace {

void set_outcome_texts(const std::string& id, VersionDownloadOutcome& outcome) {
    if (outcome.result == 2) {
        outcome.title = id + " 下载成功";
        outcome.content = "可选中版本进行启动了哦！";
        outcome.button = "知道了";
    } else {
        outcome.title = id + " 下载失败";
        outcome.content = "很遗憾，处于不可预料的原因，下载失败了，请尝试重新下载哦~";
        outcome.button = "好的";
    }
}

}  // namespace

VersionDownloadOutcome download_game_version(const std::string& id, const std::string& description_url) {
    VersionDownloadOutcome outcome;
    outcome.result = 0;
    std::string kept, kept_jar;
    if (launch::is_safe_version_id(id)) {
        const std::string folder = program::game_folder + "\\versions\\" + id;
        const bool folder_existed = util::is_directory(folder);
        const std::string json_path = folder + "\\" + id + ".json";
        const std::string jar_path = folder + "\\" + id + ".jar";
        // Staging names: the installed files stay until both new ones are right.
        std::vector<DownloadTask> tasks(2);
        // Out of memory on the way (here, or on a worker or in the batch it
        // waits for), its staging files go like any failed one's and the
        // caller fails where it stands, as for out of memory on its thread.
        const bool within = platform::runs_within_memory([&] {
            ClientJarInfo jar;
            fetch_client_jar_url(description_url, &jar);
            tasks[0].path = json_path + ".download";
            tasks[0].url = description_url;
            tasks[0].name = id + ".json";
            // The lookup's cap holds for this second request of the address too:
            // a server may answer it otherwise.
            tasks[0].max_bytes = kMostVersionDescriptionBytes;
            tasks[1].path = jar_path + ".download";
            tasks[1].url = jar.url;
            tasks[1].name = id + ".jar";
            tasks[1].sha1 = jar.sha1;
            tasks[1].size = jar.size;
            outcome.result = run_download_batch(tasks, "正在下载" + id, 2);
            const std::string description = outcome.result == 2 ? description_to_install(tasks[0].path, id) : "";
            if (outcome.result == 2 && description.empty()) outcome.result = 1;
            // A description or a jar the player had there that differs is
            // kept aside first, and named to them: a jar they modded is
            // theirs.
            const bool jar_differs =
                outcome.result == 2 && detail::file_size(jar_path) >= 0 && !util::same_file_bytes(jar_path, tasks[1].path);
            if (jar_differs && !util::keep_file_aside(jar_path, &kept_jar)) outcome.result = 1;
            if (outcome.result == 2 &&
                (!move_over(tasks[1].path, jar_path) || !launch::write_version_description(id, description, &kept)))
                outcome.result = 1;
        });
        if (!within) outcome.result = 0;
        remove_file(tasks[0].path);
        remove_file(tasks[1].path);
        // A folder made for a download that failed would list as a version.
        if (outcome.result != 2 && !folder_existed) RemoveDirectoryW(platform::to_wide(folder).c_str());
        if (!within) throw std::bad_alloc();
    }
    set_outcome_texts(id, outcome);
    if (!kept.empty()) outcome.content += "\r\n原有的版本 JSON 与下载的不同，已原样另存为：\r\n" + kept;
    // The copy is told whatever came after it.
    if (!kept_jar.empty())
        outcome.content += "\r\n原有的版本 jar 与下载的不同，已原样另存为：\r\n" + kept_jar;
    return outcome;
}

namespace {
// From a row's confirmed download to its end: the jar address is looked up
// (a wait) before the batch starts, and a second row clicked meanwhile is
// refused, as a second catalogue fetch is, instead of failing a download
// it never tried.
bool row_download_running = false;
}  // namespace

void download_selected_version(const std::string& id, const std::string& description_url, int element) {
    if (download_batch_active() || row_download_running || program::game_launching.load()) return;
    const VersionDownloadHooks& hooks = version_download_hooks;
    auto box = [&](const std::string& title, const std::string& content, const std::string& confirm,
                   const std::string& cancel) {
        return hooks.show_message_box ? hooks.show_message_box(title, content, confirm, cancel) : 1;
    };
    if (id == program::selected_version && program::game_running.load()) {
        box("无法进行下载", "无法下载正在游戏的版本！", "知道了", "");
        return;
    }
    if (element != 5) return;
    // The id becomes a folder and file name under versions: one that
    // cannot be one is never downloaded, and the player is told why.
    if (!launch::is_safe_version_id(id)) {
        box("无法进行下载", "版本名 " + id + " 不能用作文件夹名，无法下载该版本", "知道了", "");
        return;
    }
    VersionDownloadOutcome outcome;
    // Out of memory on the way (here or on what the download waits for),
    // the download is over and the player is told that, not a failure of
    // the download's own; it must not end the program.
    try {
        const bool installed = hooks.is_installed ? hooks.is_installed(id) : false;
        const int answer = installed ? box("是否下载 " + id, "您已经拥有当前版本的游戏核心，是否覆盖", "覆盖", "取消")
                                     : box("是否下载 " + id, "下载需要一定的时间，是否进行下载", "下载", "取消");
        if (answer != 1 || row_download_running || download_batch_active()) return;
        row_download_running = true;
        outcome = download_game_version(id, description_url);
    } catch (const std::bad_alloc&) {
        row_download_running = false;
        platform::report_out_of_memory();
        return;
    } catch (const std::length_error&) {
        row_download_running = false;
        platform::report_out_of_memory();
        return;
    }
    row_download_running = false;
    // Closed meanwhile: no box is shown for a launcher that is gone.
    if (util::quit_seen()) return;
    if (outcome.result == 2 && program::selected_version.empty() && hooks.refresh_version_list) {
        hooks.refresh_version_list();
    }
    box(outcome.title, outcome.content, outcome.button, "");
}

}  // namespace online
