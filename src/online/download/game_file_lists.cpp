#include "online/download/game_file_lists.h"

#include <unordered_map>
#include <unordered_set>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "launch/library.h"
#include "launch/version.h"
#include "online/download/detail/file_check.h"
#include "program/state.h"

namespace online {

namespace {

// Index and logging ids become one file name each.
bool is_safe_file_name(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos && name.find('/') == std::string_view::npos &&
           util::is_safe_relative_path(name);
}

std::string strip_bom(std::string bytes) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return bytes;
}

bool parse_description(std::string_view id, json::JsonDocument& out) {
    const std::string text = launch::read_version_description(id);
    return !text.empty() && out.reset(text);
}

// The root-most description of the version's chain.
bool read_root_description(std::string_view version, json::JsonDocument& out) {
    std::vector<std::string> chain;
    launch::collect_version_chain(version, chain);
    return !chain.empty() && parse_description(chain.back(), out);
}

int64_t size_at(const json::JsonDocument& doc, const std::string& path) {
    const int32_t type = doc.type_at(path);
    if (type != json::JSON_INTEGER && type != json::JSON_FLOAT) return -1;
    const int64_t n = doc.get_integer(path);
    return n >= 0 ? n : -1;
}

// The digest a file checked against it never has: what a file named by a
// check of another kind is held to, so its download fails.
constexpr const char* kNoFilesDigest = "(a digest of another kind)";

// What a description names a file's check by, at `prefix` + "sha1" and
// "size": a digest written as text (or none, or null), a size written as a
// whole number from 0 up (or none, or null). A digest or a size of another
// kind (a number, an object, a truth value; a size as text, below zero or
// a fraction) is no check the file could pass: read as the lenient reader
// turns it, it became no check at all and the file was kept unchecked.
DownloadCheck check_named_at(const json::JsonDocument& doc, const std::string& prefix) {
    const std::string sha1 = prefix + "sha1", size = prefix + "size";
    const auto absent = [&](const std::string& path) {
        return !doc.has_path(path) || doc.type_at(path) == json::JSON_NULL;
    };
    const bool sha1_ok = absent(sha1) || doc.type_at(sha1) == json::JSON_STRING;
    const bool size_ok = absent(size) || (doc.type_at(size) == json::JSON_INTEGER && doc.get_integer(size) >= 0);
    if (!sha1_ok || !size_ok) return DownloadCheck{-1, kNoFilesDigest};
    return DownloadCheck{absent(size) ? -1 : doc.get_integer(size), doc.get_string(sha1)};
}

void read_index_ref(const json::JsonDocument& doc, AssetIndexRef& ref) {
    // Any value of "root" (as text) marks a merged description.
    const bool merged = !doc.literal_at("root").empty() || !doc.get_string("root").empty();
    const std::string prefix = merged ? "patches[0]." : "";
    ref.index_id = doc.get_string(prefix + "assetIndex.id");
    ref.index_url = doc.get_string(prefix + "assetIndex.url");
    const DownloadCheck index = check_named_at(doc, prefix + "assetIndex.");
    ref.index_sha1 = index.sha1;
    ref.index_size = index.size;
    ref.logging_id = doc.get_string(prefix + "logging.client.file.id");
    ref.logging_url = doc.get_string(prefix + "logging.client.file.url");
    const DownloadCheck logging = check_named_at(doc, prefix + "logging.client.file.");
    ref.logging_sha1 = logging.sha1;
    ref.logging_size = logging.size;
}

std::string index_path(const std::string& id) {
    return program::game_folder + "\\assets\\indexes\\" + id + ".json";
}

std::string logging_path(const std::string& id) { return program::game_folder + "\\assets\\log_configs\\" + id; }

// The most a logging configuration read whole into memory may hold: the
// real ones run to 2-3 KB (the asset index's cap is in the header).
constexpr size_t kMostLoggingConfigBytes = size_t{256} << 10;


// GET with the catalogue's header; the body only for a whole 200 reply of
// at most `max_bytes`.
bool fetch(const program::GameFileCatalog& catalog, const std::string& url, std::string& body, size_t max_bytes) {
    std::string header = catalog.request_header();
    int status = 0;
    util::WinInetOptions options;
    options.extra_headers = &header;
    options.status_out = &status;
    options.max_body_bytes = max_bytes;
    body = util::web_request_wininet(url, options);
    return status == 200;
}

bool matches(const std::string& bytes, int64_t size, const std::string& sha1) {
    if (size >= 0 && static_cast<int64_t>(bytes.size()) != size) return false;
    if (sha1.empty()) return true;
    detail::Sha1 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.hex() == detail::lower(sha1);
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool parse_index_text(const std::string& bytes, json::JsonDocument& doc) {
    std::string text = strip_bom(bytes);
    // ASCII reads the same in UTF-8 and code page 936. Indexes are ASCII as
    // a rule, and the conversion took a third of a scan under Wine.
    if (!is_ascii(text)) text = util::utf8_to_gbk(text);
    return !text.empty() && doc.reset(text) && doc.type_at() == json::JSON_OBJECT;
}

void fetch_logging_config(const program::GameFileCatalog& catalog, const AssetIndexRef& ref) {
    if (!is_safe_file_name(ref.logging_id) || ref.logging_url.empty()) return;
    std::string folder = program::game_folder + "\\assets\\log_configs";
    util::ensure_folder_exists(folder);
    std::string body;
    // Without a SHA-1, a chunked reply cut inside a chunk arrives as if
    // whole: a configuration is kept only when it is a whole XML document
    // (the game reads no other kind).
    if (fetch(catalog, ref.logging_url, body, kMostLoggingConfigBytes) &&
        matches(body, ref.logging_size, ref.logging_sha1) &&
        (!ref.logging_sha1.empty() || detail::text_reads_as_xml(body))) {
        util::write_file_atomic(logging_path(ref.logging_id), body);
    }
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when `tail` could be the start of an asset address's "<two>/<hash>"
// part: one or two hex digits, or two, a slash and up to 40 more.
bool could_start_object_path(std::string_view tail) {
    if (tail.empty() || tail.size() > 43) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        if (i == 2 ? tail[i] != '/' : !is_hex_digit(tail[i])) return false;
    }
    return true;
}

// An asset's address is the asset host's base followed by "<two>/<hash>".
// Mapping the base once serves every asset exactly when no text the mapping
// looks for can run from the base into that tail. The second pass looks
// only for placeholders, which end in '%' and so never do. A first-pass
// text (scheme + host) meets the tail right after a '/' (or the '%' of a
// placeholder put there), so it could reach into it only by ending in '/'
// or '%' followed by a piece of such a tail. With hosts like that, every
// address is mapped on its own.
bool asset_tail_is_untouched(const program::DownloadHosts& h) {
    const std::string hosts[] = {h.official_meta_host,
                                 h.official_launcher_host,
                                 h.official_asset_host,
                                 h.official_library_host,
                                 h.forge_maven_address,
                                 h.fabric_meta_host,
                                 h.fabric_maven_host,
                                 h.official_meta_host + "/mc/game/version_manifest.json"};
    for (const std::string& host : hosts) {
        for (const char* scheme : {"http://", "https://"}) {
            const std::string from = scheme + host;
            const size_t first = from.size() > 44 ? from.size() - 44 : 0;
            for (size_t k = first; k + 1 < from.size(); ++k) {
                if ((from[k] == '/' || from[k] == '%') && could_start_object_path(std::string_view(from).substr(k + 1)))
                    return false;
            }
        }
    }
    return true;
}

std::string path_key(std::string_view path) {
    std::string key = detail::lower(path);
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    return key;
}

// Size and SHA-1 of every library, natives jar and client jar the chain's
// descriptions give, by local path.
using CheckMap = std::unordered_map<std::string, DownloadCheck>;

void add_artifact(const json::JsonDocument& a, CheckMap& checks) {
    const std::string path = a.get_string("path");
    if (path.empty() || !util::is_safe_relative_path(path)) return;
    std::string local = program::game_folder + "\\libraries\\" + path;
    checks[path_key(local)] = check_named_at(a, "");
}

CheckMap library_checks(std::string_view version) {
    CheckMap checks;
    std::vector<std::string> chain;
    launch::collect_version_chain(version, chain);
    for (size_t i = 0; i < chain.size(); ++i) {
        json::JsonDocument d;
        if (!parse_description(chain[i], d)) continue;
        std::vector<json::JsonDocument> libraries;
        d.children("libraries", libraries);
        for (const json::JsonDocument& lib : libraries) {
            if (lib.has_path("downloads.artifact")) add_artifact(lib.member_at("downloads", "artifact"), checks);
            std::vector<json::JsonDocument> classifiers;
            lib.children("downloads.classifiers", classifiers);
            for (const json::JsonDocument& c : classifiers) add_artifact(c, checks);
        }
        if (i + 1 == chain.size() && d.has_path("downloads.client")) {
            const std::string& folder = chain[i];
            const std::string jar = program::game_folder + "\\versions\\" + folder + "\\" + folder + ".jar";
            checks[path_key(jar)] = check_named_at(d, "downloads.client.");
        }
    }
    return checks;
}

void append_entries(const program::GameFileCatalog& catalog, const std::vector<launch::LibraryEntry>& entries,
                    const CheckMap& checks, std::vector<DownloadTask>& out) {
    for (const launch::LibraryEntry& e : entries) {
        DownloadTask task;
        task.path = e.path;
        task.url = catalog.map_url(e.url);
        task.name = e.name;
        const auto it = checks.find(path_key(e.path));
        if (it != checks.end()) {
            task.size = it->second.size;
            task.sha1 = it->second.sha1;
        }
        out.push_back(std::move(task));
    }
}

void keep_missing(std::vector<DownloadTask>& all, std::vector<DownloadTask>& out) {
    for (DownloadTask& t : all) {
        if (!is_file_present(t.path, t.size)) out.push_back(std::move(t));
    }
}

}  // namespace

bool is_file_present(const std::string& path, int64_t size) {
    const int64_t actual = detail::file_size(path);
    return actual >= 0 && (size < 0 || actual == size);
}

bool fetch_asset_index(const program::GameFileCatalog& catalog, AssetIndexRef& ref) {
    std::string folder = program::game_folder + "\\assets\\log_configs";
    util::ensure_folder_exists(folder);
    ref.logging_url = catalog.map_url(ref.logging_url);
    ref.index_url = catalog.map_url(ref.index_url);
    fetch_logging_config(catalog, ref);
    if (!is_safe_file_name(ref.index_id)) return false;
    folder = program::game_folder + "\\assets\\indexes";
    util::ensure_folder_exists(folder);
    std::string body;
    json::JsonDocument doc;
    // Kept byte for byte: the game reads this file and checks its SHA-1.
    if (!fetch(catalog, ref.index_url, body, kMostAssetIndexBytes) || !matches(body, ref.index_size, ref.index_sha1) ||
        !parse_index_text(body, doc)) {
        return false;
    }
    return util::write_file_atomic(index_path(ref.index_id), body);
}

int list_assets(const program::GameFileCatalog& catalog, std::string_view version, std::vector<DownloadTask>& out) {
    out.clear();
    json::JsonDocument desc;
    if (!read_root_description(version, desc)) return 0;
    const std::string parent = desc.get_string("inheritsFrom");
    if (!parent.empty()) {
        json::JsonDocument p;
        if (!launch::is_safe_version_id(parent) || !parse_description(parent, p)) return 0;
        desc = p;
    }
    AssetIndexRef ref;
    read_index_ref(desc, ref);
    if (ref.index_id.empty()) {
        std::string other = desc.get_string("jar");
        if (other.empty()) other = desc.get_string("inheritsFrom");
        json::JsonDocument o;
        if (!launch::is_safe_version_id(other) || !parse_description(other, o)) return 0;
        read_index_ref(o, ref);
    }
    if (!is_safe_file_name(ref.index_id)) return 0;

    json::JsonDocument index;
    bool ok = false;
    // An index file past the cap is as broken as one that does not parse.
    const std::string bytes = util::read_file(index_path(ref.index_id), &ok, kMostAssetIndexBytes);
    if (!ok || !parse_index_text(bytes, index)) {
        // A missing or broken index is fetched again, with its logging
        // configuration.
        if (!fetch_asset_index(catalog, ref)) return 0;
        if (!parse_index_text(util::read_file(index_path(ref.index_id), nullptr, kMostAssetIndexBytes), index))
            return 0;
    } else if (is_safe_file_name(ref.logging_id) && !util::file_exists(logging_path(ref.logging_id))) {
        ref.logging_url = catalog.map_url(ref.logging_url);
        fetch_logging_config(catalog, ref);
    }

    const std::string host = "http://" + catalog.hosts().official_asset_host + "/";
    // Mapping thousands of addresses one by one was a fifth of a scan.
    const bool map_once = asset_tail_is_untouched(catalog.hosts());
    const std::string mapped_host = map_once ? catalog.map_url(host) : std::string();
    const std::string objects = program::game_folder + "\\assets\\objects\\";
    std::vector<json::JsonDocument> items;
    index.children("objects", items);
    out.reserve(items.size());
    std::unordered_set<std::string> seen;
    seen.reserve(items.size());
    for (const json::JsonDocument& item : items) {
        std::string hash = detail::lower(item.get_string("hash"));
        if (!detail::is_sha1_text(hash)) continue;  // a hash is a file name: nothing else passes
        if (!seen.insert(hash).second) continue;    // names sharing a hash share one file
        const std::string two = hash.substr(0, 2);
        DownloadTask task;
        task.path = objects + two + "\\" + hash;
        task.url = map_once ? mapped_host + two + "/" + hash : catalog.map_url(host + two + "/" + hash);
        task.size = size_at(item, "size");
        task.sha1 = hash;
        task.name = std::move(hash);
        out.push_back(std::move(task));
    }
    return 1;
}

namespace {

using ListRoutine = int (*)(const program::GameFileCatalog&, std::string_view, std::vector<DownloadTask>&);

// Appends the entries of one of the library lists, mapped and with their checks.
int append_library_list(const program::GameFileCatalog& catalog, std::string_view version, bool natives_only,
                        std::vector<DownloadTask>& out) {
    std::vector<launch::LibraryEntry> entries;
    if (natives_only)
        launch::list_native_libraries(version, entries);
    else
        launch::list_launch_libraries(version, entries, launch::LIBRARY_LIST_WITH_CLIENT);
    append_entries(catalog, entries, library_checks(version), out);
    return static_cast<int>(out.size());
}

int append_missing(ListRoutine list, const program::GameFileCatalog& catalog, std::string_view version,
                   std::vector<DownloadTask>& out) {
    std::vector<DownloadTask> all;
    list(catalog, version, all);
    keep_missing(all, out);
    return static_cast<int>(out.size());
}

}  // namespace

int list_missing_assets(const program::GameFileCatalog& catalog, std::string_view version,
                        std::vector<DownloadTask>& out) {
    out.clear();
    return append_missing(list_assets, catalog, version, out);
}

int list_natives(const program::GameFileCatalog& catalog, std::string_view version, std::vector<DownloadTask>& out) {
    return append_library_list(catalog, version, true, out);
}

int list_missing_natives(const program::GameFileCatalog& catalog, std::string_view version,
                         std::vector<DownloadTask>& out) {
    return append_missing(list_natives, catalog, version, out);
}

int list_libraries(const program::GameFileCatalog& catalog, std::string_view version,
                   std::vector<DownloadTask>& out) {
    return append_library_list(catalog, version, false, out);
}

int list_missing_libraries(const program::GameFileCatalog& catalog, std::string_view version,
                           std::vector<DownloadTask>& out) {
    return append_missing(list_libraries, catalog, version, out);
}

int list_missing_files(const program::GameFileCatalog& catalog, std::string_view version,
                       std::vector<DownloadTask>& out) {
    out.clear();
    std::vector<DownloadTask> all;
    list_missing_natives(catalog, version, all);
    list_missing_libraries(catalog, version, all);
    std::vector<DownloadTask> assets;
    list_missing_assets(catalog, version, assets);
    all.insert(all.end(), std::make_move_iterator(assets.begin()), std::make_move_iterator(assets.end()));
    // The natives jars come twice (on their own and among the libraries):
    // one path is one task, or two workers would write one file.
    std::unordered_set<std::string> seen;
    for (DownloadTask& t : all) {
        if (seen.insert(path_key(t.path)).second) out.push_back(std::move(t));
    }
    return static_cast<int>(out.size());
}

std::string client_jar_url(const program::GameFileCatalog& catalog, std::string_view version) {
    json::JsonDocument desc;
    if (!read_root_description(version, desc)) return {};
    return catalog.map_url(desc.get_string("downloads.client.url"));
}

std::string fetch_java_list(const program::GameFileCatalog& catalog) {
    std::string header = catalog.request_header();
    util::WinInetOptions options;
    options.extra_headers = &header;
    options.max_body_bytes = kMostJavaListBytes;
    return util::utf8_bytes_to_gbk(
        util::web_request_wininet("https://" + catalog.hosts().bmclapi_host + "/java/list", options));
}

std::string java_installer_url(const program::GameFileCatalog& catalog, int architecture) {
    if (architecture == 1) return "https://" + catalog.hosts().bmclapi_old_host + "/java/jre_x64.exe";
    if (architecture == 0) return "https://" + catalog.hosts().bmclapi_old_host + "/java/jre_x86.exe";
    return {};
}

std::string version_json_url(const program::GameFileCatalog& catalog, std::string_view manifest,
                             std::string_view id) {
    json::JsonDocument doc;
    if (manifest.empty() || !doc.reset(manifest)) return {};
    std::vector<json::JsonDocument> versions;
    doc.children("versions", versions);
    for (const json::JsonDocument& v : versions) {
        if (v.get_string("id") == id) return catalog.map_url(v.get_string("url"));
    }
    return {};
}

}  // namespace online
