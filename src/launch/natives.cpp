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

void extract_natives_async(const std::string& version) {
    // The worker gets its own copy of the version.
    natives_job.run([version] { extract_natives(version); });
}

}  // namespace launch
