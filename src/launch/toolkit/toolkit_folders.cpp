// The toolkit's work on the game folder's content: a version's root and
// usability, the mods folder, copying a folder's files, the toolkit log.
#include "launch/toolkit/toolkit_folders.h"

#include <windows.h>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "launch/game_paths.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string with_backslash(std::string folder) {
    if (folder.empty() || !is_separator(folder.back())) folder += '\\';
    return folder;
}

// The description of a version as a document; `exists` tells a missing
// file from one that does not parse.
bool parse_description(const std::string& id, json::JsonDocument& doc, bool& exists) {
    const std::string path = version_json_path(id);
    exists = !path.empty() && util::file_exists(path);
    if (!exists) return false;
    const std::string text = util::read_file(path);
    // An empty text "parses" as nothing: it is no description.
    if (util::trim_text(text).empty()) return false;
    return doc.reset(util::utf8_to_gbk(text));
}

LogClock local_clock() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace

int32_t list_files(const std::string& folder, const std::string& pattern, std::vector<std::string>& items,
                   bool full_path, bool sort) {
    items.clear();
    const std::string base = with_backslash(folder);
    const std::wstring wide_base = platform::to_wide(base);
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((wide_base + platform::to_wide(pattern)).c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // A name the code page lacks a character of goes by its short
            // name, which opens the same file; one with none is left out.
            bool held = false;
            const std::string name = platform::name_in_code_page(wide_base, found.cFileName, &held);
            if (held) items.push_back(full_path ? base + name : name);
            // A large folder listed on the window thread must not freeze it.
            util::pump_messages();
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    if (sort) sort_texts(items, false, true);
    return static_cast<int32_t>(items.size());
}

std::string toolkit_log_time_text(const LogClock& t) {
    std::string text = std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) + "日";
    if (t.second != 0) {
        text += std::to_string(t.hour) + "时" + std::to_string(t.minute) + "分" + std::to_string(t.second) + "秒";
    } else if (t.minute != 0) {
        text += std::to_string(t.hour) + "时" + std::to_string(t.minute) + "分";
    } else if (t.hour != 0) {
        text += std::to_string(t.hour) + "时";
    }
    return text;
}

std::string LauncherToolkit::root_version(const std::string& version) const {
    std::vector<std::string> chain;
    collect_version_chain(version, chain);
    return chain.empty() ? std::string() : chain.back();
}

void LauncherToolkit::write_toolkit_log(std::string& text, std::string& file, int32_t use_given_file,
                                        int32_t with_time) const {
    if (use_given_file == 0) file = program::game_folder + "\\Dravel.log";
    if (with_time != 0) {
        std::string stamped = "[";
        stamped.append(toolkit_log_time_text(local_clock())).append("] ").append(text);
        text = std::move(stamped);
    }
    std::string line = util::replace_text(text, "\r\n", "", -1, 1, true);
    const size_t first = line.find_first_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(' ') - first + 1);

    // The newest line goes first, so the whole file is rewritten: into a
    // temporary file renamed over the old one, never in place, so a crash
    // half-way leaves the earlier log whole.
    bool readable = false;
    const std::string earlier = util::read_file(file, &readable);
    if (!readable && util::file_exists(file)) return;  // there but unreadable: keep it as it is
    util::write_file_atomic(file, line + "\r\n" + earlier);
}

int32_t LauncherToolkit::copy_folder_files(const std::string& source, const std::string& target) const {
    std::vector<std::string> names;
    list_files(source, "*.*", names, false, false);
    if (!util::is_directory(target)) util::ensure_folder_exists(target);
    const std::string from = with_backslash(source), to = with_backslash(target);
    int32_t copied = 0;
    for (const auto& name : names) {
        if (CopyFileW(platform::to_wide(from + name).c_str(), platform::to_wide(to + name).c_str(), FALSE)) ++copied;
    }
    return copied;
}

int32_t LauncherToolkit::list_mods(int32_t isolated, const std::string& version, std::vector<std::string>& archives,
                                   std::vector<std::string>& others, int32_t full_path) const {
    archives.clear();
    others.clear();
    std::string folder;
    if (isolated != 0) {
        folder = version_folder(version);
        if (folder.empty()) return 0;
        folder += "\\mods";
    } else {
        folder = program::game_folder + "\\mods";
    }
    std::vector<std::string> names;
    list_files(folder, "*.*", names, false, false);
    for (const auto& name : names) {
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        const std::string entry = full_path != 0 ? folder + "\\" + name : name;
        (extension == ".jar" || extension == ".zip" ? archives : others).push_back(entry);
    }
    return static_cast<int32_t>(names.size());
}

int32_t LauncherToolkit::check_version_files(const std::string& version, std::string& message) const {
    if (!is_safe_version_id(version)) {
        message = kVersionJsonMissing;
        return 0;
    }
    if (is_directory_empty(version_folder(version))) {
        message = kVersionEmpty;
        return 0;
    }
    json::JsonDocument doc;
    bool exists = false;
    if (!parse_description(version, doc, exists)) {
        message = exists ? kVersionJsonBroken : kVersionJsonMissing;
        return 0;
    }
    if (doc.get_bool("root")) {
        message = kVersionJsonMerged;
        return 0;
    }
    const std::string parent = doc.get_string("inheritsFrom");
    if (parent.empty()) return 1;
    if (!is_safe_version_id(parent) || !util::file_exists(version_json_path(parent))) {
        message = "Forge依赖版本" + parent + "不存在";
        return 0;
    }
    if (!util::file_exists(version_jar_path(parent))) {
        message = kVersionParentJarMissing;
        return 0;
    }
    json::JsonDocument parent_doc;
    bool parent_exists = false;
    // A parent that does not parse counts as one without "root" and
    // without "inheritsFrom".
    if (!parse_description(parent, parent_doc, parent_exists)) return 1;
    if (parent_doc.get_bool("root")) {
        message = kVersionJsonMerged;
        return 0;
    }
    if (parent_doc.get_string("inheritsFrom").empty()) return 1;
    message = kVersionParentChained;
    return 0;
}

}  // namespace launch
