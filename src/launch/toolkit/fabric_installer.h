// Installing the Fabric loader from an instance pack (mmc-pack.json and
// patches/net.fabricmc.json) as a game version.
#pragma once

#include <string>

namespace launch {

// Results of LauncherToolkit::install_fabric besides "" (success).
inline constexpr const char* kFabricOpenFailed = "打开包失败";
inline constexpr const char* kFabricExtractPatchFailed = "提取Fabricmc配置失败";
inline constexpr const char* kFabricExtractPackFailed = "提取Fabricmc信息失败";
inline constexpr const char* kFabricParseFailed = "解析Fabricmc结构失败";
inline constexpr const char* kFabricNoParent = "获取Fabricmc版本失败";
inline constexpr const char* kFabricNoId = "获取Fabricmc ID失败";
// Also: "临时目录创建失败" (work folder) and "写入版本配置失败".

// The time stamp of an installed Fabric description:
// year-month-dayThour:minute:second+0800, numbers without leading zeros.
std::string fabric_time_stamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace launch
