#include "launch/library.h"

#include "core/script/script_json.h"
#include "core/util/files.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "launch/version.h"
#include "launch/detail/version_internal.h"
#include "program/game_file_catalog.h"
#include "program/state.h"

namespace launch {

namespace {

std::string replace_all(std::string_view text, std::string_view find, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at; !find.empty() && (at = text.find(find, from)) != std::string_view::npos; from = at + find.size()) {
        out.append(text.substr(from, at - from));
        out.append(with);
    }
    out.append(text.substr(from));
    return out;
}

std::string build_maven_path(std::string_view name, char sep, std::string_view classifier) {
    std::vector<std::string> parts = util::split_text(name, ":");
    if (parts.size() < 3) return {};
    const std::string s(1, sep);
    std::string p1 = replace_all(parts[0], ".", s);
    const std::string& p2 = parts[1];
    std::string p3 = parts[2];
    std::string suffix;
    if (!classifier.empty()) {
        suffix = "-";
        suffix += classifier;
    }
    std::string result;
    const size_t at = p3.find('@');
    if (at != std::string::npos) {
        const std::string base = p3.substr(0, at);
        p3 = replace_all(p3, "@", ".");
        result = p1 + s + p2 + s + base + s + p2 + "-" + p3 + suffix;
    }
    if (parts.size() > 3 && !parts[3].empty()) {
        const bool had_extension = parts[3].find('@') != std::string::npos;
        result = p1 + s + p2 + s + p3 + s + p2 + "-" + p3 + suffix + "-" + replace_all(parts[3], "@", ".") +
                 (had_extension ? "" : ".jar");
    }
    if (result.empty()) result = p1 + s + p2 + s + p3 + s + p2 + "-" + p3 + suffix + ".jar";
    return result;
}

std::string library_path(std::string_view relative) {
    return program::game_folder + "\\libraries\\" + std::string(relative);
}

// One walk over a description's libraries; either output may be left out.
// Each read is a statement in the script engine, so every member is read
// once for both lists.
void scan_libraries(const json::ScriptJson& description, const std::string& arch, std::vector<LibraryEntry>* natives,
                    std::vector<LibraryEntry>* java) {
    const int n = description.count("libraries");
    for (int i = 0; i < n; ++i) {
        const std::string lib = "libraries[" + std::to_string(i) + "]";
        if (description.has_member(lib + ".natives")) {
            if (!natives) continue;
            const std::string classifier =
                replace_all(description.get_text(lib + ".natives.windows"), "${arch}", arch);
            if (classifier.empty()) continue;
            LibraryEntry entry;
            entry.name = description.get_text(lib + ".name");
            const std::string local = maven_path(entry, MAVEN_BACKSLASH, classifier);
            if (local.empty()) continue;
            entry.path = library_path(local);
            entry.url = description.get_text(lib + ".url");
            // A full address of the jar is used as it is; anything else is a
            // repository base (or nothing, for the official one).
            if (file_extension(entry.url) != ".jar") {
                const std::string remote = maven_path(entry, MAVEN_SLASH, classifier);
                entry.url = (entry.url.empty() ? program::official_library_base() : entry.url) + remote;
            }
            natives->push_back(std::move(entry));
            continue;
        }
        if (!java) continue;
        // Only the first rule's system is looked at; the game's own rules
        // put the "osx"-only libraries there.
        if (description.get_text(lib + ".rules[0].os.name") == "osx") continue;
        LibraryEntry entry;
        entry.name = description.get_text(lib + ".name");
        const std::string local = maven_path(entry, MAVEN_BACKSLASH);
        if (local.empty()) continue;
        entry.path = library_path(local);
        const std::string base = description.get_text(lib + ".url");
        entry.url = (base.empty() ? program::official_library_base() : base) + maven_path(entry, MAVEN_SLASH);
        java->push_back(std::move(entry));
    }
}

void append_client(const ChainDescriptions& chain, std::vector<LibraryEntry>& list) {
    const json::ScriptJson& last = chain.descriptions.back();
    std::string url = last.get_text("downloads.client.url");
    if (url.empty()) return;
    // The jar goes where the launch looks for it: the folder of the chain's
    // last version, which need not be the id written inside (a renamed copy).
    const std::string& folder = chain.ids.back();
    LibraryEntry entry;
    entry.name = last.get_text("id");
    entry.path = program::game_folder + "\\versions\\" + folder + "\\" + folder + ".jar";
    entry.url = std::move(url);
    list.push_back(std::move(entry));
}

}  // namespace

void launch_entries(const ChainDescriptions& chain, LibraryListMode mode, std::vector<LibraryEntry>& list) {
    const std::string arch = architecture_text();
    std::vector<LibraryEntry> java;
    for (const json::ScriptJson& d : chain.descriptions) scan_libraries(d, arch, &list, &java);
    list.insert(list.end(), std::make_move_iterator(java.begin()), std::make_move_iterator(java.end()));
    if (mode == LIBRARY_LIST_WITH_CLIENT) append_client(chain, list);
}

void keep_by_presence(std::vector<LibraryEntry>& entries, bool present, std::vector<LibraryEntry>& out) {
    for (LibraryEntry& e : entries) {
        if (path_exists(e.path) == present) out.push_back(std::move(e));
    }
}

std::string maven_path(const LibraryEntry& entry, int separator_kind, std::string_view classifier) {
    // The backslash form is the one a file is made at: it decides whether
    // the coordinate is usable at all, whatever form was asked for.
    const std::string local = build_maven_path(entry.name, '\\', classifier);
    if (local.empty() || !util::is_safe_relative_path(local) || !has_only_file_name_chars(local)) return {};
    return separator_kind == MAVEN_SLASH ? build_maven_path(entry.name, '/', classifier) : local;
}

int list_native_libraries(std::string_view id, std::vector<LibraryEntry>& list) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    const std::string arch = architecture_text();
    for (const json::ScriptJson& d : chain.descriptions) scan_libraries(d, arch, &list, nullptr);
    return static_cast<int>(list.size());
}

void list_java_libraries(std::string_view id, std::vector<LibraryEntry>& list, LibraryListMode mode) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    for (const json::ScriptJson& d : chain.descriptions) scan_libraries(d, {}, nullptr, &list);
    if (mode == LIBRARY_LIST_WITH_CLIENT) append_client(chain, list);
}

int list_launch_libraries(std::string_view id, std::vector<LibraryEntry>& list, LibraryListMode mode) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    launch_entries(chain, mode, list);
    return static_cast<int>(list.size());
}

namespace {

int list_by_presence(std::string_view id, std::vector<LibraryEntry>& list, bool present) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    std::vector<LibraryEntry> all;
    launch_entries(chain, LIBRARY_LIST_LIBRARIES, all);
    keep_by_presence(all, present, list);
    return static_cast<int>(list.size());
}

}  // namespace

int list_present_libraries(std::string_view id, std::vector<LibraryEntry>& list) {
    return list_by_presence(id, list, true);
}

int list_missing_libraries(std::string_view id, std::vector<LibraryEntry>& list) {
    return list_by_presence(id, list, false);
}

std::string architecture_text() {
    static const std::string arch = util::is_64bit_windows() ? "64" : "32";
    return arch;
}

std::string file_extension(std::string_view path) {
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x81 && u <= 0xFE && i + 1 < path.size()) {
            ++i;  // a code page 936 pair, whose trail byte may be '\\'
            continue;
        }
        if (c == '\\' || c == ' ')
            dot = std::string_view::npos;
        else if (c == '.')
            dot = i;
    }
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

bool path_exists(std::string_view path) { return util::file_exists(path); }

std::string drop_first_chars(std::string_view text, size_t n) {
    return n >= text.size() ? std::string() : std::string(text.substr(n));
}

std::string drop_last_chars(std::string_view text, size_t n) {
    return n >= text.size() ? std::string() : std::string(text.substr(0, text.size() - n));
}

}  // namespace launch
