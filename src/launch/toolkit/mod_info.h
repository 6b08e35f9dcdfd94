// A mod archive's descriptive fields from its mcmod.info.
#pragma once

#include <string>

namespace launch {

struct ModInfo {
    std::string modid;
    std::string name;
    std::string version;
    std::string mcversion;
    std::string url;
    std::string description;
};

// Error texts of LauncherToolkit::read_mod_info.
inline constexpr const char* kModOpenFailed = "打开MOD文件失败";
inline constexpr const char* kModNoInfo = "寻找MOD配置文件失败";
inline constexpr const char* kModReadFailed = "创建缓存失败";

// The six fields found in an mcmod.info text (code page 936) by text
// search: each key's first occurrence in quotes, without regard to case,
// and the next quoted text after it. Escapes are not interpreted.
ModInfo mod_info_from_text(const std::string& text);

}  // namespace launch
