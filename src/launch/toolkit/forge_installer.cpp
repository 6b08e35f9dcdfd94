// LauncherToolkit::install_forge: the version description inside a Forge
// installer (install_profile.json's versionInfo, or version.json) becomes
// versions\<id>\<id>.json.
#include "launch/toolkit/forge_installer.h"

#include "core/json/json_document.h"
#include "core/util/text.h"
#include "core/util/zip_reader.h"
#include "launch/detail/toolkit_files.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"
#include "launch/version_file.h"

namespace launch {

namespace {

// Installer descriptions are tens of kilobytes.
constexpr size_t kDescriptionLimit = 16u << 20;

enum InstallerKind { KIND_NONE = 0, KIND_PROFILE = 1, KIND_VERSION_FILE = 2 };

}  // namespace

std::string LauncherToolkit::install_forge(const std::string& installer_path, std::string* temp_folder,
                                           std::string* kept_as) const {
    if (kept_as) kept_as->clear();
    util::ZipReader reader;
    if (!reader.open(installer_path)) return kForgeOpenFailed;
    detail::WorkFolder work(temp_folder);
    if (!work.create()) return detail::kInstallWorkFolderFailed;

    int kind = KIND_NONE;
    const bool extracted = detail::visit_entries(reader, [&](const std::string& name) {
        const bool profile = name == "install_profile.json";
        if (!profile && name != "version.json") return true;
        if (profile && kind == KIND_NONE) kind = KIND_PROFILE;
        if (!profile) kind = KIND_VERSION_FILE;
        // Both entries go to one file: the later one in the archive wins.
        return work.extract(reader, kDescriptionLimit, "forge.json");
    });
    if (!extracted) return kForgeExtractFailed;
    reader.close();
    if (kind == KIND_NONE) return "";

    json::JsonDocument doc;
    if (!detail::parse_utf8_json(doc, work.read("forge.json"))) return kForgeParseFailed;
    if (!doc.get_string("_comment_[0]").empty()) return kForgeRefused;
    const char16_t* root = kind == KIND_PROFILE ? u"versionInfo" : u"";
    const std::string id = doc.get_string(kind == KIND_PROFILE ? "versionInfo.id" : "id");
    // The id names the folder and file: one that is empty or could leave
    // the versions folder is no id.
    if (!is_safe_version_id(id)) return kForgeNoId;
    // What replaces a description of the same id must read as one; the one
    // there, when it differs, is kept aside and its copy named.
    if (!write_version_description(id, description_for_folder(doc, id, root), kept_as))
        return detail::kInstallWriteFailed;
    return "";
}

}  // namespace launch
