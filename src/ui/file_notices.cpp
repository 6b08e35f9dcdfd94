#include "ui/file_notices.h"

#include <algorithm>

#include "core/util/files.h"
#include "core/util/ini_file.h"
#include "online/accounts/account_store.h"

namespace ui {

const char kUnsavedFilesTitle[] = "文件未能保存";

namespace {

const char kUnreadTitle[] = "文件无法读取";
const char kUnwritableTitle[] = "文件无法保存";

std::string copy_kept(const std::string& copy) { return "\r\n原文件已原样另存为：\r\n" + copy; }

// A file the reader could not take whole: its copy is kept now, so the
// player knows where it is before anything else happens to the file.
FileNotice set_aside(const std::string& path, const std::string& what_happened) {
    std::string copy;
    if (util::keep_file_aside(path, &copy)) return {kUnreadTitle, what_happened + copy_kept(copy)};
    return {kUnreadTitle, what_happened + "\r\n也无法另存一份副本，为免覆盖其中的内容，本次对它的更改不会保存。"};
}

// A place in the file as the box names it: a key from the file may be of
// any length, and a box shows only so much.
std::string place_in_box(const std::string& place) {
    constexpr size_t kMost = 60;
    for (size_t i = 0; i < place.size();) {
        const size_t n = static_cast<unsigned char>(place[i]) >= 0x81 && i + 1 < place.size() ? 2 : 1;
        if (i + n > kMost) return place.substr(0, i) + "…";
        i += n;
    }
    return place;
}

}  // namespace

std::string write_problem_text(const util::WriteCheck& check) {
    switch (check.problem) {
        case util::WriteProblem::none: return "原因不明";
        case util::WriteProblem::file_in_place_of_folder: return "文件夹的位置上是一个同名文件";
        case util::WriteProblem::folder_in_place_of_file: return "文件的位置上是一个同名文件夹";
        case util::WriteProblem::folder_missing: return "文件夹不存在，也无法创建";
        case util::WriteProblem::read_only: return "文件夹是只读的，或没有写入权限";
        case util::WriteProblem::read_only_file: return "文件是只读的";
        case util::WriteProblem::disk_full: return "磁盘已满";
        case util::WriteProblem::in_use: return "文件正被其他程序占用";
        case util::WriteProblem::other: break;
    }
    return "系统错误 " + std::to_string(check.error);
}

std::vector<FileNotice> check_player_files(const std::string& data_folder) {
    std::vector<FileNotice> out;
    const util::WriteCheck folder = util::check_folder_writable(data_folder);
    if (folder.problem != util::WriteProblem::none) {
        // Nothing can be kept there, copies included: the files are left as
        // they are, and the player learns it now, not after a session.
        out.push_back({"数据文件夹无法写入", "启动器无法在 " + data_folder + " 中保存文件：" +
                                                 write_problem_text(folder) +
                                                 "。\r\n本次的设置和帐户更改都不会保存。"});
        return out;
    }
    const std::string accounts = data_folder + "\\account.json";
    const std::string settings = data_folder + "\\Tavro.ini";
    for (const std::string& path : {accounts, settings}) {
        const util::WriteCheck file = util::check_file_writable(path);
        if (file.problem != util::WriteProblem::none)
            out.push_back({kUnwritableTitle,
                           path + "\r\n无法写入：" + write_problem_text(file) + "。本次对它的更改不会保存。"});
    }
    std::string extra;
    switch (online::account_file_state(accounts, &extra)) {
        case online::AccountFileState::unreadable:
            out.push_back(set_aside(accounts, "帐户文件 account.json 无法读取，帐户列表暂时为空。"));
            break;
        case online::AccountFileState::zero_tailed:
            out.push_back(set_aside(accounts, "帐户文件 account.json 的末尾有一段空字节（上次写入可能被打断），"
                                              "帐户已全部读出。"));
            break;
        case online::AccountFileState::holds_more:
            out.push_back(set_aside(accounts, "帐户文件 account.json 中有启动器不使用的内容（" + place_in_box(extra) +
                                                  "），帐户已全部读出，但保存时这些内容不会写回。"));
            break;
        default: break;
    }
    bool read = true;
    const util::IniFile ini = util::load_ini_file(settings, &read);
    if (!read && !util::is_directory(settings))
        out.push_back({kUnreadTitle, "设置文件 Tavro.ini 无法读取（可能正被其他程序占用），本次使用默认设置，"
                                     "设置的更改不会保存。"});
    else if (read && !ini.whole())
        out.push_back(set_aside(settings, "设置文件 Tavro.ini 无法完整读取，读不出的设置使用默认值。"));
    return out;
}

std::string unsaved_files_message(const std::vector<std::string>& paths) {
    // What is true of each file: one that was there stays as it was; where
    // there was none (a folder that cannot be made, a folder in its place)
    // there is none now either.
    std::vector<bool> there;
    for (const std::string& p : paths) there.push_back(util::file_exists(p) && !util::is_directory(p));
    const bool all_there = std::find(there.begin(), there.end(), false) == there.end();
    std::string out = all_there ? "以下文件无法写入，本次的更改没有保存，原来的文件保持不变：" : "以下文件无法写入，本次的更改没有保存：";
    for (size_t i = 0; i < paths.size(); ++i) {
        out += "\r\n" + paths[i] + "（" + write_problem_text(util::check_file_writable(paths[i]));
        if (!all_there) out += there[i] ? "；原来的文件保持不变" : "；此前没有这个文件，也未能创建";
        out += "）";
    }
    return out;
}

}  // namespace ui
