/*
 * Deletes each file a WorkFolder wrote, then the folder only when create() made it.
 */
#include "launch/detail/toolkit_files.h"

#include <windows.h>

namespace launch::detail {

void WorkFolder::remove() {
    for (const auto& path : written_) DeleteFileW(platform::to_wide(path).c_str());
    written_.clear();
    if (!existed_) RemoveDirectoryW(platform::to_wide(folder_).c_str());
    // A second call, such as the destructor's, then removes no folder.
    existed_ = true;
}

}  // namespace launch::detail
