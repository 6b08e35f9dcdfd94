/*
 * Implements folder listing, stable text sorting, Java architecture detection, heap-size
 * recommendation, working-set trimming and the authentication agent's JVM option. list_versions
 * lists version folders through list_subfolders and then drops empty ones. java_architecture
 * climbs from javaw.exe to the runtime's release file, and architecture_of_release maps its
 * OS_ARCH. recommend_heap_size reads the memory figures and passes free MB through
 * heap_table_size, and recommended_heap_for drops any result below 513. build_agent_argument
 * rejects any input that could break out of the quoted or unquoted parts of the option.
 */
#include "launch/toolkit/launcher_toolkit.h"

#include <shlwapi.h>

#include <algorithm>

#include "core/util/files.h"
#include "core/util/os_info.h"
#include "core/util/text.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

std::string passport_auth_root = "https://auth.mc-user.com:233/";

namespace {

std::wstring wide(const std::string& text) { return platform::to_wide(text); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The command builder refuses a maximum heap of 512 MB or less.
constexpr int32_t kSmallestAcceptedHeap = 513;

}  // namespace

// ---- folders and sorting ------------------------------------------------------

int32_t list_subfolders(const std::string& folder, std::vector<std::string>& items, bool full_path, bool sort,
                        std::vector<std::string>* unheld, bool own_names_only) {
    std::string base = folder;
    // The separator is added only when missing, so "C:\game" and "C:\game\" both give the base
    // "C:\game\".
    if (base.empty() || !is_separator(base.back())) base += '\\';
    const std::wstring wide_base = wide(base);
    WIN32_FIND_DATAW found{};
    // If the search fails, `items` only gets the optional sort, and the count still includes items
    // the caller put there before.
    HANDLE find = FindFirstFileW((wide_base + L"*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            // "." and ".." and every hidden dot-folder (".fabric", ".cache").
            if (found.cFileName[0] == L'.') continue;
            bool held = platform::fits_code_page(found.cFileName);
            // A name outside the code page takes the shown form when own_names_only is set, and
            // `held` then stays false. Otherwise name_in_code_page may set `held` by finding a
            // usable name.
            std::string name = held             ? platform::from_wide(found.cFileName)
                               : own_names_only ? platform::shown_in_code_page(found.cFileName)
                                                : platform::name_in_code_page(wide_base, found.cFileName, &held);
            if (held)
                items.push_back(full_path ? base + name : name);
            else if (unheld)
                unheld->push_back(base + name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // The sort covers the whole vector, including items that were there before the call.
    if (sort) sort_texts(items, false, true);
    return static_cast<int32_t>(items.size());
}

void sort_texts(std::vector<std::string>& items, bool descending, bool case_sensitive) {
    auto less = [case_sensitive](const std::string& a, const std::string& b) {
        // Each comparison converts both texts to UTF-16 again.
        std::wstring wa = wide(a), wb = wide(b);
        int r = case_sensitive ? lstrcmpW(wa.c_str(), wb.c_str()) : lstrcmpiW(wa.c_str(), wb.c_str());
        return r < 0;
    };
    // An insertion sort by halving: each text goes after the texts equal to
    // it, so equal texts keep their order.
    std::vector<std::string> sorted;
    sorted.reserve(items.size());
    for (auto& x : items) {
        // upper_bound places x after every equal text, so sorted ["a","b"] plus "b" gives
        // ["a","b","b(new)"]. Each insert shifts the tail, so the cost is quadratic.
        auto at = std::upper_bound(sorted.begin(), sorted.end(), x, less);
        sorted.insert(at, std::move(x));
    }
    items = std::move(sorted);
    // Reversing a stable ascending order puts equal texts in the opposite of their input order.
    if (descending) reverse_texts(items);
}

void reverse_texts(std::vector<std::string>& items) { std::reverse(items.begin(), items.end()); }

bool is_directory_empty(const std::string& path) { return PathIsDirectoryEmptyW(wide(path).c_str()) != FALSE; }

// ---- the toolkit's own methods ------------------------------------------------

int32_t LauncherToolkit::list_versions(std::vector<std::string>& names, int32_t include_empty,
                                       std::vector<std::string>* unheld) const {
    const std::string versions = program::game_folder + "\\versions";
    std::vector<std::string> found;
    // Names are not sorted here, and `found` starts empty, so only this call's folders are
    // counted.
    list_subfolders(versions, found, false, false, unheld, true);
    int32_t count = 0;
    for (const auto& name : found) {
        if (include_empty == 0 && is_directory_empty(versions + "\\" + name)) continue;
        names.push_back(name);
        ++count;
    }
    return count;
}

std::string architecture_of_release(const std::string& release_text) {
    const std::string arch = util::text_between(release_text, "OS_ARCH=\"", "\"");
    // Old runtimes name amd64 and i586; every current JDK writes x86_64 and
    // x86.
    if (arch == "amd64" || arch == "x86_64") return "64";
    if (arch == "i586" || arch == "x86") return "32";
    // A missing OS_ARCH or any other value gives "-1".
    return "-1";
}

std::string LauncherToolkit::java_architecture(const std::string& javaw_path) const {
    // <runtime>\bin\javaw.exe: the runtime is two levels above the file.
    auto last = std::find_if(javaw_path.rbegin(), javaw_path.rend(), is_separator);
    if (last == javaw_path.rend()) return "-1";
    // For "C:\jdk\bin\javaw.exe", `last` is the separator before "javaw.exe", so folder is
    // "C:\jdk\bin" and runtime is "C:\jdk". A path with fewer than two separators gives "-1".
    std::string folder(javaw_path.begin(), last.base() - 1);
    auto up = std::find_if(folder.rbegin(), folder.rend(), is_separator);
    if (up == folder.rend()) return "-1";
    std::string runtime(folder.begin(), up.base() - 1);
    return architecture_of_release(util::read_file(runtime + "\\release"));
}

int32_t heap_table_size(const std::string& architecture, int32_t free_mb) {
    struct Row {
        bool greater;  // the integer test: d > limit, else d < limit
        int32_t limit;
        double a, b;
        int32_t result;
    };
    static const Row rows64[] = {
        {true, 4096, 4096, 1024, 4096},
        {true, 2048, 2048, 1024, 2048},
        {false, 2048, 1024, 512, 1024},
        {false, 1024, 512, 256, 512},
    };
    static const Row rows32[] = {
        {true, 1433, 1433, 512, 1433},
        {true, 1024, 1024, 512, 1024},
        {false, 1024, 512, 256, 512},
        {false, 512, 104, 256, 256},
    };
    const Row* rows;
    if (architecture == "64") {
        rows = rows64;
    } else if (architecture == "32") {
        rows = rows32;
    } else {
        return 0;
    }
    // Rows are tried in order and the first match wins. For 64-bit with 5200 free: 5200 > 4096 and
    // 5200-4096-1024 = 80 > 0, giving 4096. With 3000 free, row 1 passes its limit but
    // 3000-2048-1024 is negative, and no later row matches, giving 0.
    const double d = free_mb;
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[i];
        bool integer_test = r.greater ? free_mb > r.limit : free_mb < r.limit;
        if (integer_test && (d - r.a) - r.b > 0.0000001) return r.result;
    }
    return 0;
}

int32_t recommended_heap_for(const std::string& architecture, int32_t free_mb) {
    int32_t size = heap_table_size(architecture, free_mb);
    // A figure the command builder would refuse is no recommendation: the
    // caller then keeps its own value instead of failing the launch.
    return size >= kSmallestAcceptedHeap ? size : 0;
}

int32_t LauncherToolkit::recommend_heap_size(const std::string& architecture, MemoryFigures& figures) const {
    const util::OsInfo os;
    figures.total_mb = static_cast<int32_t>(static_cast<int32_t>(os.total_visible_memory_size()) / 1024);
    // Both figures are divided by 1024 to give the MB that MemoryFigures holds.
    figures.free_mb = static_cast<int32_t>(os.free_physical_memory() / 1024);
    return recommended_heap_for(architecture, figures.free_mb);
}

void LauncherToolkit::trim_working_set() const {
    // The launcher's own process: the pseudo handle has every right.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

namespace {

bool is_plain_token(const std::string& text) {
    for (unsigned char c : text) {
        // Refuses control bytes, space, quote and DEL, which could split the command line. Bytes
        // of 0x80 and above pass.
        if (c <= 0x20 || c == '"' || c == 0x7F) return false;
    }
    return true;
}

// An http or https address with a host, with nothing that could end the
// option or start another one.
bool is_agent_server_url(const std::string& url) {
    std::string lower = util::to_lower_ascii(url);
    size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (scheme == 0 || url.size() <= scheme || url[scheme] == '/') return false;
    return is_plain_token(url);
}

}  // namespace

std::string LauncherToolkit::build_agent_argument(int32_t kind, const std::string& jar_path,
                                                  const std::string& server_id, std::string& server_url) const {
    // A quote would end the quoted jar path early.
    if (jar_path.find('"') != std::string::npos) return "";
    if (kind == AGENT_PASSPORT) {
        if (!is_plain_token(server_id)) return "";
        // The id follows "=" unquoted, which is why it must be a plain token.
        return "-javaagent:\"" + jar_path + "\"=" + server_id;
    }
    if (kind == AGENT_EXTERNAL) {
        if (!is_agent_server_url(server_url)) return "";
        if (server_url.back() != '/') server_url += '/';
        return "-javaagent:\"" + jar_path + "\"=" + server_url + "api/yggdrasil/";
    }
    return "";
}

}  // namespace launch
