#include "online/self_update.h"

#include <windows.h>

#include <vector>

#include "core/json/reply_json.h"
#include "core/util/files.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "online/download/detail/file_check.h"
#include "platform/text.h"

namespace online {

UpdateInfo update_info;
std::string update_manifest_url;

namespace {

// Dot-separated decimal numbers; false for anything else.
bool version_parts(const std::string& text, std::vector<uint64_t>& parts) {
    parts.clear();
    uint64_t value = 0;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (value > (UINT64_MAX - 9) / 10) return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
            digit = true;
        } else if (c == '.' && digit) {
            parts.push_back(value);
            value = 0;
            digit = false;
        } else {
            return false;
        }
    }
    if (!digit) return false;
    parts.push_back(value);
    return true;
}

struct ManifestReply {
    std::string text;
    int status = 0;
};
// One check at a time: a second one asked for meanwhile is refused.
util::WorkerJob update_check_job{util::WorkerJob::REFUSE_WHILE_RUNNING};

// The manifest goes the WinInet way with the WinHTTP routine's header
// defaults: the WinHTTP request object keeps a reply's whole body before it
// can be looked at (a body of no declared length, or one whose length is
// read a moment too late, took the launcher to 600 MB for 100 MB), while
// this way stops reading as soon as the body passes the manifest's cap.
ManifestReply update_check_worker(const std::string& url) {
    ManifestReply reply;
    util::WinInetAltOptions options;
    options.status_out = &reply.status;
    options.timeout_seconds = kUpdateCheckSeconds;
    options.max_body_bytes = kMostUpdateManifestBytes;
    reply.text = util::web_request_wininet_alt(url, options);
    return reply;
}


// What is under the new launcher's name before the download.
struct Found {
    enum Kind { nothing, the_new_launcher, other } kind = nothing;
    const char* why = "";  // for `other`: what is there, as the box says it
};

Found what_is_at(const std::string& path, const std::string& file_name, const std::string& md5,
                 const std::string& running_name) {
    Found found;
    const DWORD attributes = GetFileAttributesW(platform::to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return found;
        found.kind = Found::other;
        found.why = "那里有一个启动器无法查看的文件";
        return found;
    }
    found.kind = Found::other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        found.why = "那里有一个同名的文件夹";
        return found;
    }
    // The running launcher itself, renamed to the new one's name: starting
    // it would start the old launcher, whose removal script then deletes it.
    if (util::to_lower_ascii(file_name) == util::to_lower_ascii(running_name)) {
        found.why = "那是正在运行的启动器自己";
        return found;
    }
    const std::string digest = detail::file_digest(path, detail::Hash::Kind::md5);
    if (digest.empty()) {
        found.why = "那里有一个无法读取的文件（可能正被其他程序使用）";
        return found;
    }
    if (digest != md5) {
        found.why = "那里已有一个文件，但它不是这个新版本";
        return found;
    }
    found.kind = Found::the_new_launcher;
    return found;
}

// The removal script's name: tem.vbs, unless something else has that name
// (a file of the player's, a folder), then the first tem-<n>.vbs free. A
// script an earlier update left there, the same bytes, is taken again.
std::string free_script_name(const std::string& dir, const std::string& exe_file_name) {
    for (int n = 0; n < 100; ++n) {
        const std::string name = n == 0 ? std::string("tem.vbs") : "tem-" + std::to_string(n) + ".vbs";
        const std::string path = dir + name;
        const DWORD attributes = GetFileAttributesW(platform::to_wide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return name;
            continue;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string script = self_delete_script(dir, exe_file_name, name);
        bool read = false;
        if (util::read_file(path, &read, script.size() + 1) == script && read) return name;
    }
    return {};
}

std::string name_taken_message(const std::string& path, const char* why) {
    return std::string("新版本的启动器要保存为：\r\n") + path + "\r\n但" + why +
           "。启动器不会改动或删除它。请把它移走或改名后再更新。";
}

}  // namespace

const char kNameTakenTitle[] = "无法保存新版本";

int compare_versions(const std::string& a, const std::string& b) {
    std::vector<uint64_t> x, y;
    if (!version_parts(a, x) || !version_parts(b, y)) return 0;
    std::size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

bool parse_update_manifest(const std::string& utf8_text, UpdateInfo& out) {
    // Escapes are decoded: notes written as \u4fee\u590d are shown as 修复.
    json::ReplyJson doc;
    if (!doc.parse_utf8(utf8_text) || doc.count_at("Update") < 1) return false;
    // The version names a file, the address and the digest decide what
    // runs next: each is the text the manifest holds, or there is none.
    UpdateInfo info;
    bool whole = true;
    auto text = [&](const char* path, bool required) {
        json::ReplyField f = doc.text_at(path);
        if (f.state != json::ReplyText::ok && (required || f.state != json::ReplyText::missing)) whole = false;
        return std::move(f.text);
    };
    info.version = text("Update[0].version", true);
    info.DownloadURL = text("Update[0].DownloadURL", false);
    info.md5 = text("Update[0].md5", false);
    info.force = doc.text_at("Update[0].force").text == "true" ? 1 : 0;
    const int32_t notes = doc.type_at("Update[0].introduce");
    if (notes != json::JSON_STRING && notes != json::JSON_NULL && notes != -1) whole = false;
    info.introduce = doc.shown_at("Update[0].introduce");
    if (!whole) return false;
    out = std::move(info);
    return true;
}

int check_for_update(UpdateInfo& out, const std::string& running_version) {
    // The manifest decides which program runs next: never over plain HTTP.
    if (update_manifest_url.rfind("https://", 0) != 0) return 0;
    ManifestReply reply;
    if (!update_check_job.run([url = update_manifest_url] { return update_check_worker(url); },
                              [&reply](ManifestReply r) { reply = std::move(r); }))
        return 0;
    if (reply.status != 200) return 0;
    UpdateInfo info;
    if (!parse_update_manifest(reply.text, info)) return 0;
    if (compare_versions(info.version, running_version) <= 0) return 0;
    out = std::move(info);
    return 1;
}

std::string self_delete_script(const std::string& dir, const std::string& exe_file_name, const std::string& script_name) {
    return "  Dim fso\r\n"
           "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
           "  Wscript.Sleep(1000)\r\n"
           "  fso.DeleteFile(\"" + dir + exe_file_name + "\")\r\n"
           "  fso.DeleteFile(\"" + dir + script_name + "\")";
}

bool UpdateActions::closing() { return util::quit_seen(); }

UpdateOutcome apply_update(UpdateActions& actions, const UpdateInfo& info, const std::string& run_folder,
                           const std::string& exe_file_name) {
    if (actions.download_running() || actions.closing()) return UPDATE_SKIPPED;
    auto fail = [&] {
        actions.show_message("下载失败了！", "请稍后再进行下载哦！~");
        return UPDATE_FAILED;
    };
    // The version becomes part of a file name.
    if (info.version.empty() || !util::is_safe_relative_path(info.version) ||
        info.version.find_first_of("\\/:") != std::string::npos || info.version.find("..") != std::string::npos)
        return fail();
    const std::string file_name = "TavroLauncher_Alpha_" + info.version + ".exe";
    const std::string path = run_folder + "\\" + file_name;
    if (!actions.confirm("有新版本！" + info.version, info.introduce) || actions.closing()) return UPDATE_SKIPPED;
    // Without a digest nothing can show a file is the new launcher.
    if (info.md5.empty()) return fail();
    // Whatever is already under the new launcher's name is somebody's (a
    // good copy the player fetched, a file of theirs): it is used when it is
    // the new launcher, and otherwise left exactly as it is.
    const Found found = what_is_at(path, file_name, info.md5, exe_file_name);
    if (found.kind == Found::other) {
        actions.show_message(kNameTakenTitle, name_taken_message(path, found.why));
        return UPDATE_FAILED;
    }
    if (found.kind == Found::nothing) {
        // The player may close the launcher while the download waits:
        // nothing is started for a launcher that is gone. The digest is
        // checked as the file arrives, never by reading it back whole; a
        // download that fails leaves nothing under the name.
        const bool downloaded = actions.download(path, info.DownloadURL, info.md5);
        if (actions.closing()) return UPDATE_SKIPPED;
        if (!downloaded) return fail();
    }
    const std::string dir = run_folder + "\\";
    const std::string script_name = free_script_name(dir, exe_file_name);
    if (script_name.empty()) return fail();
    const std::string script_path = dir + script_name;
    // Settings and accounts are saved before anything ends the program; the
    // old program stays when they cannot be.
    if (!actions.save_player_data()) return fail();
    if (!util::write_file_atomic(script_path, self_delete_script(dir, exe_file_name, script_name))) return fail();
    SetFileAttributesW(platform::to_wide(script_path).c_str(), FILE_ATTRIBUTE_HIDDEN);
    if (!actions.start_program(path)) return fail();
    actions.open_hidden(script_path);
    actions.end_program();
    return UPDATE_STARTED;
}

}  // namespace online
