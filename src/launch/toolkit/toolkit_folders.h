// The toolkit's folder, mods and version-check helpers and its log file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launch {

// The files (not folders) of `folder` matching `pattern`, as bare names or
// full paths; pending window messages are dispatched between entries.
// Empties `items` first; returns its element count. A name code page 936
// lacks a character of is given by its short (8.3) name, which opens the
// same file; one with none is left out.
int32_t list_files(const std::string& folder, const std::string& pattern, std::vector<std::string>& items,
                   bool full_path, bool sort);

// The local time as the toolkit log writes it: "2024年3月5日10时" and so on,
// the smaller units only down to the last that is not 0.
struct LogClock {
    int year, month, day, hour, minute, second;
};
std::string toolkit_log_time_text(const LogClock& time);

// Messages of LauncherToolkit::check_version_files.
inline constexpr const char* kVersionEmpty = "版本为空";
inline constexpr const char* kVersionJsonBroken = "Json解析错误";
inline constexpr const char* kVersionJsonMissing = "Json不存在";
inline constexpr const char* kVersionJsonMerged = "Json错误";
inline constexpr const char* kVersionParentJarMissing = "Forge依赖缺失";
inline constexpr const char* kVersionParentChained = "Forge依赖逻辑错误";

}  // namespace launch
