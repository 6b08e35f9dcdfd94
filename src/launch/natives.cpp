#include "launch/natives.h"

#include <windows.h>

#include <vector>

#include "core/util/files.h"
#include "core/util/zip_reader.h"
#include "launch/library.h"
#include "launch/version.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

util::WorkerJob natives_job;

namespace {

// Where unzip_all puts an entry of that name under the folder.
std::string entry_path(const std::string& folder, std::string_view name) {
    std::string out = folder;
    for (char c : name) {
        const char s = c == '/' ? '\\' : c;
        if (s == '\\' && out.back() == '\\') continue;
        out.push_back(s);
    }
    return out;
}

// Whether the file at `path` already holds exactly the named entry's bytes.
bool already_there(util::ZipReader& reader, const std::string& jar, const std::string& name,
                   const std::string& path) {
    bool read = false;
    const std::string on_disk = util::read_file(path, &read);
    if (!read || !reader.open(jar)) return false;
    bool same = false;
    std::string entry;
    do {
        if (!reader.entry_name(entry) || entry != name) continue;
        std::string bytes;
        same = reader.read_entry_whole(bytes, on_disk.size()) && bytes == on_disk;
        break;
    } while (reader.next_entry());
    reader.close();
    return same;
}

}  // namespace

NativesReport extract_natives(std::string_view version) {
    NativesReport report;
    report.folder = natives_folder(version);
    if (report.folder.empty()) {
        // No folder for an id that could leave the versions folder: nothing to do.
        report.finished = report.folder_made = true;
        return report;
    }
    // One level: the version's own folder exists for an installed version.
    if (!util::is_directory(report.folder)) CreateDirectoryW(platform::to_wide(report.folder).c_str(), nullptr);
    report.folder_made = util::is_directory(report.folder);
    if (!report.folder_made) {
        report.finished = true;
        return report;
    }

    // The jars lie where the library list (and so the download) puts them.
    std::vector<LibraryEntry> jars;
    list_native_libraries(version, jars);
    // A reader of its own: the worker and the window thread never share one.
    util::ZipReader reader;
    for (const LibraryEntry& jar : jars) {
        if (util::stop_requested()) return report;
        if (jar.path.empty()) continue;
        const util::UnzipReport unzipped = util::unzip_all(reader, jar.path, report.folder, true);
        // A jar that is not there is passed over (the completion before a
        // launch fetches the missing ones); one that is there gives all it
        // holds, or says what it could not give.
        if (!unzipped.opened) continue;
        for (const std::string& name : unzipped.failed) {
            const std::string path = entry_path(report.folder + "\\", name);
            if (!already_there(reader, jar.path, name, path)) report.unwritten.push_back(path);
        }
        if (unzipped.unreachable > 0) report.unwritten.push_back(jar.path);
    }
    report.finished = true;
    return report;
}

NativesReport extract_natives_async(const std::string& version) {
    NativesReport report;
    // The worker gets its own copy of the version.
    const util::JobStart started =
        natives_job.run([version] { return extract_natives(version); },
                        [&report](NativesReport done) { report = std::move(done); });
    if (!started) report = extract_natives(version);
    return report;
}

std::string natives_failure_text(const NativesReport& report) {
    if (!report.folder_made) return "无法创建文件夹 " + report.folder + "，请检查游戏文件夹是否可写。";
    constexpr std::size_t kNamed = 5;
    std::string text = "以下文件无法写入：";
    for (std::size_t i = 0; i < report.unwritten.size() && i < kNamed; ++i) text += "\r\n" + report.unwritten[i];
    if (report.unwritten.size() > kNamed) text += "\r\n等共 " + std::to_string(report.unwritten.size()) + " 个文件";
    text += "\r\n请关闭正在运行的游戏，并检查这些文件是否被占用或文件夹是否可写。";
    return text;
}

}  // namespace launch
