/*
 * Turns the version descriptions of a chain into lists of library files, each with a local path, a
 * download address and a Maven-style name. Each link's libraries are walked by scan_libraries,
 * which splits them into native jars and Java jars. Native jars are filtered by the Windows rules
 * and architecture. The lists are joined with natives first, then Java jars, then the client jar.
 * Paths come from maven_path, which rejects unusable coordinates, and presence filtering sorts the
 * entries into existing and missing files.
 */
#include "launch/library.h"

#include <windows.h>

#include <regex>

#include "core/util/files.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "launch/game_paths.h"
#include "launch/version.h"
#include "launch/detail/version_internal.h"
#include "program/game_file_catalog.h"

namespace launch {

namespace {

// An empty find would loop forever at position 0, so the text is copied unchanged; ("a.b.c", ".",
// "\") gives a\b\c.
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

// Turns group:artifact:version[:extra] into a repository path, and fewer than three parts give "".
// For example, org.lwjgl:lwjgl:3.2.2 with '\' and classifier natives-windows gives
// org\lwjgl\lwjgl\3.2.2\lwjgl-3.2.2-natives-windows.jar.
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
    // An '@' in the version supplies the extension. a.b:c:1.0@zip gives a\b\c\1.0\c-1.0.zip, with
    // no .jar added, and the folder keeps only the part before '@'.
    const size_t at = p3.find('@');
    if (at != std::string::npos) {
        const std::string base = p3.substr(0, at);
        p3 = replace_all(p3, "@", ".");
        result = p1 + s + p2 + s + base + s + p2 + "-" + p3 + suffix;
    }
    // A fourth part replaces the '@' result and goes after the classifier suffix. .jar is added
    // only when that part has no '@', so a.b:c:1.0:x gives a\b\c\1.0\c-1.0-x.jar.
    if (parts.size() > 3 && !parts[3].empty()) {
        const bool had_extension = parts[3].find('@') != std::string::npos;
        result = p1 + s + p2 + s + p3 + s + p2 + "-" + p3 + suffix + "-" + replace_all(parts[3], "@", ".") +
                 (had_extension ? "" : ".jar");
    }
    if (result.empty()) result = p1 + s + p2 + s + p3 + s + p2 + "-" + p3 + suffix + ".jar";
    return result;
}

// One walk over a description's libraries; either output may be left out.
void scan_libraries(const DescValue& description, const std::string& arch, std::vector<LibraryEntry>* natives,
                    std::vector<LibraryEntry>* java) {
    const DescValue& libraries = description["libraries"];
    const size_t n = libraries.size();
    for (size_t i = 0; i < n; ++i) {
        const DescValue& lib = libraries.at(i);
        if (lib["natives"].present()) {
            if (!natives) continue;
            // ${arch} becomes 64 or 32, so natives-windows-${arch} reads natives-windows-64 on
            // 64-bit Windows. A library with no Windows entry has no natives here and is skipped.
            const std::string classifier = replace_all(lib["natives"]["windows"].text(), "${arch}", arch);
            if (classifier.empty()) continue;
            // A natives jar for another system's build of the library (an
            // osx-only LWJGL beside the Windows one) would overwrite the
            // right DLLs, or be asked of servers that never had it.
            const DescValue& rules = lib["rules"];
            if (rules.present() && !rules_allow(rules_of(rules), arch == "32")) continue;
            LibraryEntry entry;
            entry.name = lib["name"].text();
            const std::string local = maven_path(entry, MAVEN_BACKSLASH, classifier);
            // maven_path gives "" for an unusable coordinate, which drops the entry instead of
            // making a path from it.
            if (local.empty()) continue;
            entry.path = library_file_path(local);
            entry.url = lib["url"].text();
            // A full address of the jar is used as it is; anything else is a
            // repository base (or nothing, for the official one).
            if (file_extension(entry.url) != ".jar") {
                const std::string remote = maven_path(entry, MAVEN_SLASH, classifier);
                entry.url = (entry.url.empty() ? program::official_library_base() : entry.url) + remote;
            }
            natives->push_back(std::move(entry));
            continue;
        }
        // Non-native libraries are collected only when a Java list was given; native_entries
        // passes none.
        if (!java) continue;
        // Only the first rule's system is looked at; the game's own rules
        // put the "osx"-only libraries there.
        if (lib["rules"].at(0)["os"]["name"].text() == "osx") continue;
        LibraryEntry entry;
        entry.name = lib["name"].text();
        const std::string local = maven_path(entry, MAVEN_BACKSLASH);
        if (local.empty()) continue;
        entry.path = library_file_path(local);
        const std::string base = lib["url"].text();
        // Unlike for natives, the url field is always treated as a repository base here, never as
        // a full jar address.
        entry.url = (base.empty() ? program::official_library_base() : base) + maven_path(entry, MAVEN_SLASH);
        java->push_back(std::move(entry));
    }
}

// Only the chain's last description is read, so a client address that only a parent link holds is
// not used.
void append_client(const ChainDescriptions& chain, std::vector<LibraryEntry>& list) {
    const DescValue& last = chain.last().description();
    std::string url = last["downloads"]["client"]["url"].text();
    if (url.empty()) return;
    // The jar goes where the launch looks for it: the folder of the chain's
    // last version, which need not be the id written inside (a renamed copy).
    LibraryEntry entry;
    entry.name = last["id"].text();
    entry.path = version_jar_path(chain.last().id);
    entry.url = std::move(url);
    list.push_back(std::move(entry));
}

}  // namespace

// Appends only native jars, in chain-link order, after whatever the list already holds.
void native_entries(const ChainDescriptions& chain, std::vector<LibraryEntry>& list) {
    const std::string arch = architecture_text();
    for (const ChainLink& link : chain.links) scan_libraries(link.description(), arch, &list, nullptr);
}

void launch_entries(const ChainDescriptions& chain, LibraryListMode mode, std::vector<LibraryEntry>& list) {
    const std::string arch = architecture_text();
    std::vector<LibraryEntry> java;
    for (const ChainLink& link : chain.links) scan_libraries(link.description(), arch, &list, &java);
    // The list ends up as natives of all links, then Java jars of all links, then the client jar;
    // repeats across links are kept.
    list.insert(list.end(), std::make_move_iterator(java.begin()), std::make_move_iterator(java.end()));
    if (mode == LIBRARY_LIST_WITH_CLIENT) append_client(chain, list);
}

// Moves each entry whose file existence equals present into out. The others stay in entries, and
// the moved ones are left emptied there.
void keep_by_presence(std::vector<LibraryEntry>& entries, bool present, std::vector<LibraryEntry>& out) {
    for (LibraryEntry& e : entries) {
        if (path_exists(e.path) == present) out.push_back(std::move(e));
    }
}

void launch_missing_entries(const ChainDescriptions& chain, std::vector<LibraryEntry>& out) {
    std::vector<LibraryEntry> all;
    launch_entries(chain, LIBRARY_LIST_LIBRARIES, all);
    keep_by_presence(all, false, out);
    // Java would start and then fail to find the game's main class; the
    // player is better told which file is missing.
    const ChainLink& last = chain.last();
    // A missing description of the last link is reported only for a chain of more than one link,
    // with an empty download address.
    if (chain.links.size() > 1 && !last.file_found) out.push_back({last.id, version_json_path(last.id), {}});
    const std::string jar = version_jar_path(last.id);
    if (!jar.empty() && !path_exists(jar)) {
        std::string name = last.description()["id"].text();
        // The name is the id inside the description, or the folder name when that is empty.
        out.push_back({name.empty() ? last.id : name, jar, last.description()["downloads"]["client"]["url"].text()});
    }
}

std::vector<LibraryRule> rules_of(const DescValue& rules) {
    std::vector<LibraryRule> out;
    const size_t n = rules.size();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const DescValue& r = rules.at(i);
        LibraryRule rule;
        // Any action other than allow, including a missing one, counts as disallow.
        rule.allow = r["action"].text() == "allow";
        const DescValue& os = r["os"];
        rule.os_name = os["name"].text();
        rule.os_arch = os["arch"].text();
        rule.os_version = os["version"].text();
        rule.has_features = r["features"].present();
        out.push_back(std::move(rule));
    }
    return out;
}

// Starts from disallowed, and the last rule that applies decides. [allow, disallow os osx] on
// Windows stays allowed because the osx rule is skipped, while [allow os osx] alone gives false.
// An empty rule list allows.
bool rules_allow(const std::vector<LibraryRule>& rules, bool java_is_32bit) {
    if (rules.empty()) return true;
    bool allowed = false;
    for (const LibraryRule& rule : rules) {
        if (rule.has_features) continue;  // no optional feature is asked for
        if (!rule.os_name.empty() && rule.os_name != "windows") continue;
        if (!rule.os_arch.empty()) {
            const bool match = java_is_32bit ? rule.os_arch == "x86"
                                             : (rule.os_arch == "x86_64" || rule.os_arch == "amd64");
            if (!match) continue;
        }
        if (!rule.os_version.empty()) {
            bool match = false;
            try {
                // The pattern may match anywhere in a text such as 10.0 or 6.1, so ^10\. matches
                // 10.0.
                match = std::regex_search(windows_version_text(), std::regex(rule.os_version));
            } catch (const std::exception&) {
                match = false;  // an expression that does not compile matches nothing
            }
            if (!match) continue;
        }
        allowed = rule.allow;
    }
    return allowed;
}

const std::string& windows_version_text() {
    // Computed once on first call. RtlGetVersion returns zero on success; when it is missing or
    // fails, the text is 10.0.
    static const std::string text = [] {
        // GetVersionEx answers what the manifest claims; the kernel's own
        // answer is the one Java reports.
        using Get = LONG(WINAPI*)(OSVERSIONINFOW*);
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        Get get = ntdll ? reinterpret_cast<Get>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                        : nullptr;
        if (!get || get(&info) != 0) return std::string("10.0");
        return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
    }();
    return text;
}

std::string maven_path(const LibraryEntry& entry, int separator_kind, std::string_view classifier) {
    // The backslash form is the one a file is made at: it decides whether
    // the coordinate is usable at all, whatever form was asked for.
    const std::string local = build_maven_path(entry.name, '\\', classifier);
    // If any check fails, both forms give "", so callers skip the library.
    if (local.empty() || !util::is_safe_relative_path(local) || !has_only_file_name_chars(local)) return {};
    return separator_kind == MAVEN_SLASH ? build_maven_path(entry.name, '/', classifier) : local;
}

// Each list_ function reads the chain afresh and appends to the list. The returned count is the
// list's whole size, including entries it held before.
int list_native_libraries(std::string_view id, std::vector<LibraryEntry>& list) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    native_entries(chain, list);
    return static_cast<int>(list.size());
}

void list_java_libraries(std::string_view id, std::vector<LibraryEntry>& list, LibraryListMode mode) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    // The empty arch does no harm because no natives list is passed, so no classifier is built.
    for (const ChainLink& link : chain.links) scan_libraries(link.description(), {}, nullptr, &list);
    if (mode == LIBRARY_LIST_WITH_CLIENT) append_client(chain, list);
}

int list_launch_libraries(std::string_view id, std::vector<LibraryEntry>& list, LibraryListMode mode) {
    ChainDescriptions chain;
    read_version_chain(id, chain);
    launch_entries(chain, mode, list);
    return static_cast<int>(list.size());
}

namespace {

// Only libraries are filtered here; unlike launch_missing_entries, the version description and
// client jar are not checked.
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
    // Cached after the first call; it is 64 or 32 according to util::is_64bit_windows.
    static const std::string arch = util::is_64bit_windows() ? "64" : "32";
    return arch;
}

// The last dot after the last backslash or space starts the extension. lib.jar gives .jar and
// x.tar.gz gives .gz. a.b\c gives "", as does a name with no dot.
std::string file_extension(std::string_view path) {
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const unsigned char u = static_cast<unsigned char>(c);
        // A lead byte at the very end has no trail byte, so it is read as a single byte.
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

// Gives "" when n reaches the length: (abc, 1) gives bc, and (abc, 3) gives "".
std::string drop_first_chars(std::string_view text, size_t n) {
    return n >= text.size() ? std::string() : std::string(text.substr(n));
}

// The same rule applied from the end: (abc, 1) gives ab.
std::string drop_last_chars(std::string_view text, size_t n) {
    return n >= text.size() ? std::string() : std::string(text.substr(0, text.size() - n));
}

}  // namespace launch
