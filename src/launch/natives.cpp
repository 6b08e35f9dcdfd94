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

util::ThreadHandle natives_thread = nullptr;
std::atomic<int32_t> natives_busy{0};

void extract_natives(std::string_view version) {
    const std::string folder = natives_folder(version);
    if (folder.empty()) return;
    // One level: the version's own folder exists for an installed version.
    if (!util::is_directory(folder)) CreateDirectoryW(platform::to_wide(folder).c_str(), nullptr);

    // The jars lie where the library list (and so the download) puts them.
    std::vector<LibraryEntry> jars;
    list_native_libraries(version, jars);
    // A reader of its own: the worker and the window thread never share one.
    util::ZipReader reader;
    for (const LibraryEntry& jar : jars) {
        if (util::stop_requested()) return;
        if (jar.path.empty()) continue;
        util::unzip_all(reader, jar.path, folder, true);
    }
}

namespace {

void natives_worker(int32_t, const std::string& version, const std::string&, const std::string&,
                    const std::string&) {
    extract_natives(version);
    natives_busy.store(0, std::memory_order_release);
}

}  // namespace

void extract_natives_async(const std::string& version) {
    if (util::is_thread_running(natives_thread) == 1) util::terminate_thread(natives_thread);
    natives_busy.store(1, std::memory_order_release);
    if (!util::start_thread_with_args(natives_worker, 0, version, {}, {}, {}, natives_thread)) {
        natives_busy.store(0, std::memory_order_release);  // no worker will clear it
        return;
    }
    while (natives_busy.load(std::memory_order_acquire) == 1) util::wait_pumping_messages(100);
}

}  // namespace launch
