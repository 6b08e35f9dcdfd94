// Installing a Forge loader from its installer jar as a game version.
#pragma once

namespace launch {

// Results of LauncherToolkit::install_forge besides "" (success).
inline constexpr const char* kForgeOpenFailed = "打开Jar失败";
inline constexpr const char* kForgeExtractFailed = "提取Forge配置失败";
inline constexpr const char* kForgeParseFailed = "解析Forge结构失败";
inline constexpr const char* kForgeRefused = "本项目未获得此版本Forge构建许可";
inline constexpr const char* kForgeNoId = "获取Forge ID失败";
// Also: "临时目录创建失败" (work folder) and "写入版本配置失败" (the
// description could not be written).

}  // namespace launch
