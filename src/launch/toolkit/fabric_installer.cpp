// LauncherToolkit::install_fabric: a description built from a pack's Fabric
// patch, inheriting from the game version its component list names.
#include "launch/toolkit/fabric_installer.h"

#include <windows.h>

#include "core/json/json_document.h"
#include "core/util/text.h"
#include "core/util/zip_reader.h"
#include "launch/detail/toolkit_files.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"
#include "launch/version_file.h"

namespace launch {

namespace {

constexpr size_t kPackFileLimit = 16u << 20;

const char kPatchEntry[] = "patches/net.fabricmc.json";
const char kPackEntry[] = "mmc-pack.json";

}  // namespace

std::string fabric_time_stamp(int year, int month, int day, int hour, int minute, int second) {
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + "T" +
           std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) + "+0800";
}

std::string LauncherToolkit::install_fabric(const std::string& pack_path, std::string* temp_folder,
                                           std::string* kept_as) const {
    if (kept_as) kept_as->clear();
    util::ZipReader reader;
    if (!reader.open(pack_path)) return kFabricOpenFailed;
    detail::WorkFolder work(temp_folder);
    if (!work.create()) return detail::kInstallWorkFolderFailed;

    const char* failure = nullptr;
    detail::visit_entries(reader, [&](const std::string& name) {
        if (name == kPatchEntry && !work.extract(reader, kPackFileLimit, "net.fabricmc.json"))
            failure = kFabricExtractPatchFailed;
        if (name == kPackEntry && !work.extract(reader, kPackFileLimit, "mmc-pack.json"))
            failure = kFabricExtractPackFailed;
        return failure == nullptr;
    });
    if (failure) return failure;
    reader.close();

    // A missing entry reads as the empty text, which parses as an empty
    // object.
    json::JsonDocument patch, pack;
    if (!detail::parse_utf8_json(patch, work.read("net.fabricmc.json")) ||
        !detail::parse_utf8_json(pack, work.read("mmc-pack.json")))
        return kFabricParseFailed;

    std::string parent;
    const int32_t components = pack.count_at("components");
    for (int32_t i = 0; i < components && parent.empty(); ++i)
        parent = pack.get_string("components[" + std::to_string(i) + "].version");
    if (parent.empty()) return kFabricNoParent;

    // The id names the folder and file: an empty one would write
    // versions\\.json, an unsafe one a file outside the versions folder.
    const std::string id = patch.get_string("version");
    if (!is_safe_version_id(id)) return kFabricNoId;

    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string stamp = fabric_time_stamp(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);

    json::JsonDocument out;
    out.reset();
    out.set_string("id", id);
    out.set_string("inheritsFrom", parent);
    out.set_string("releaseTime", stamp);
    out.set_string("time", stamp);
    out.set_string("type", "release");
    out.set_string("mainClass", patch.get_string("mainClass"));
    out.append_items("arguments.game", out.make_array());
    if (patch.type_at("+libraries") == json::JSON_ARRAY)
        out.append_items("libraries", patch.copy_at("+libraries"));
    else
        out.set_null("libraries");

    // What replaces a description of the same id must read as one; the one
    // there, when it differs, is kept aside and its copy named.
    if (!write_version_description(id, description_for_folder(out, id), kept_as)) return detail::kInstallWriteFailed;
    return "";
}

}  // namespace launch
