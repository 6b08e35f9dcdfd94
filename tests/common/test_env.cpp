#include "common/test_env.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/strict/leftovers.h"
#include "core/util/file_tree.h"
#include "core/util/files.h"
#include "platform/text.h"

namespace testenv {

namespace {
// The file whose holder owns a program's folder (see claim_folder).
constexpr const wchar_t* kMark = L"tavro.own";
}  // namespace

// A leftover that cannot go (a file there still held open by a process the
// ended program started) is passed over for the next name, so that a
// program never meets what an earlier one left: "tavr1NNN.NNN" and on, each
// its own short name still.
//
// With `hold`, the folder is the program's only once it holds its mark, a
// file made new in it and kept open unshared for deleting: a sweep by
// another program takes the mark before it removes anything, so a folder
// whose mark is held is never swept, and a folder a sweep took first is
// passed over.
std::wstring claim_folder(const std::wstring& parent, unsigned long id, HANDLE* hold) {
    std::wstring path;
    for (int k = 0; k < 10; ++k) {
        wchar_t name[32] = L"";
        if (k == 0)
            swprintf(name, 32, L"tavro%03lx.%03lx", id >> 12, id & 0xfff);
        else
            swprintf(name, 32, L"tavr%d%03lx.%03lx", k, id >> 12, id & 0xfff);
        path = parent + L"\\" + name;
        util::delete_folder_tree("\\\\?\\" + platform::from_wide(path));
        if (!CreateDirectoryW(path.c_str(), nullptr)) continue;
        if (!hold) return path;
        *hold = CreateFileW((path + L"\\" + kMark).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*hold != INVALID_HANDLE_VALUE) return path;
    }
    return path;
}

namespace {

// The process id a folder name claim_folder makes stands for ("tavroNNN.NNN",
// "tavrKNNN.NNN"); 0 for any other name.
unsigned long id_of_claimed_name(std::wstring_view name) {
    if (name.size() != 12 || name.substr(0, 4) != L"tavr" || name[8] != L'.') return 0;
    if (name[4] != L'o' && (name[4] < L'1' || name[4] > L'9')) return 0;
    unsigned long id = 0;
    for (size_t i = 5; i < 12; ++i) {
        if (i == 8) continue;
        const wchar_t c = name[i];
        const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
        if (digit < 0) return 0;
        id = id << 4 | static_cast<unsigned long>(digit);
    }
    return id;
}

bool process_running(unsigned long id) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;  // refused: it runs, under another user
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

}  // namespace

// That no process runs under a folder's id tells how things stood when the
// sweep looked: Wine hands an ended program's id to the next one soon, and
// that one may claim the name meanwhile. So the sweep takes the folder's
// mark first (made when missing, held unshared), which fails while the
// folder's program holds it and keeps any program from claiming the folder
// while the sweep removes it.
void remove_ended_programs_folders(const std::wstring& parent) {
    std::vector<std::wstring> ended;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((parent + L"\\tavr*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const unsigned long id = id_of_claimed_name(fd.cFileName);
        if (id != 0 && !process_running(id)) ended.push_back(parent + L"\\" + fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    for (const std::wstring& folder : ended) {
        HANDLE mark = CreateFileW((folder + L"\\" + kMark).c_str(), DELETE, FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (mark == INVALID_HANDLE_VALUE) continue;
        // A folder that cannot go yet (a file its program's children still
        // hold) is left for a later start.
        util::delete_folder_tree("\\\\?\\" + platform::from_wide(folder));
        CloseHandle(mark);
        RemoveDirectoryW(folder.c_str());
    }
}

namespace {

// The program's folder in the temporary folder, which holds every folder
// temp_folder makes: made on first use, removed with all it holds once the
// tests are over, and a run that cannot remove it fails.
//
// Its name is a short (8.3) name already, "tavroNNN.NNN" from the process
// id: Wine makes the short name of a longer one from a hash of it, without
// looking at the names beside it, and of two thousand folders of earlier
// runs one in twenty shared its short name with another. A path through a
// shared short name reaches whichever of them Wine finds first, and the
// launcher reaches paths code page 936 cannot hold through short names. A
// name that is its own short name shares none. A folder already under the
// name is a program's that ended without removing it (one live process
// has the id): it goes first.
const std::wstring* g_root = nullptr;  // never freed: read until the process ends
HANDLE g_root_mark = INVALID_HANDLE_VALUE;  // keeps other programs' sweeps off it
std::mutex g_root_lock;

void make_dirs(const std::wstring& path) {
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

std::string long_form(const std::wstring& path) { return "\\\\?\\" + platform::from_wide(path); }

// What is left of a tree, a few paths of it.
void list_left(const std::wstring& folder, std::string& out, int& room) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((L"\\\\?\\" + folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const bool folder_of_its_own =
            (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        const int room_before = room;
        if (folder_of_its_own) list_left(path, out, room);
        // A folder with nothing left in it is named itself.
        if ((!folder_of_its_own || room == room_before) && room-- > 0)
            out += "  " + platform::u16_to_utf8(std::u16string(path.begin(), path.end())) +
                   (folder_of_its_own ? "\\" : "") + "\n";
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::string remove_root() {
    std::lock_guard<std::mutex> hold(g_root_lock);
    if (!g_root) return {};
    // A game started in a test made its folder the program's current one
    // (the launcher goes into the game's folder to start it), and a folder
    // that is a process's current one cannot be removed: the program leaves
    // it first, its tests being over.
    wchar_t tmp[MAX_PATH + 1] = L"";
    if (GetTempPathW(MAX_PATH + 1, tmp)) SetCurrentDirectoryW(tmp);
    if (g_root_mark != INVALID_HANDLE_VALUE) CloseHandle(g_root_mark);
    g_root_mark = INVALID_HANDLE_VALUE;
    if (util::delete_folder_tree(long_form(*g_root))) return {};
    std::string left = "the tests' temporary folder " + platform::from_wide(*g_root) +
                       " could not be removed (a file still open, a process still running there); it holds:\n";
    int room = 20;
    list_left(*g_root, left, room);
    if (room < 0) left += "  and " + std::to_string(-room) + " more\n";
    return left;
}

const std::wstring& root() {
    std::lock_guard<std::mutex> hold(g_root_lock);
    if (!g_root) {
        wchar_t tmp[MAX_PATH + 1] = L"";
        GetTempPathW(MAX_PATH + 1, tmp);
        std::wstring parent = tmp;
        if (!parent.empty() && parent.back() == L'\\') parent.pop_back();
        remove_ended_programs_folders(parent);
        g_root = new std::wstring(claim_folder(parent, GetCurrentProcessId(), &g_root_mark));
        strict::at_program_end(&remove_root);
    }
    return *g_root;
}

// The short name Wine or the volume gave the entry at `path`; empty when it
// needs none.
std::wstring short_name_of(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return {};
    FindClose(h);
    return fd.cAlternateFileName;
}

// Whether another entry of `folder` answers to the short name `short_name`.
bool short_name_taken(const std::wstring& folder, const std::wstring& name, const std::wstring& short_name) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool taken = false;
    do {
        const std::wstring_view other = fd.cAlternateFileName[0] ? fd.cAlternateFileName : fd.cFileName;
        taken = name != fd.cFileName &&
                CompareStringOrdinal(other.data(), static_cast<int>(other.size()), short_name.data(),
                                     static_cast<int>(short_name.size()), TRUE) == CSTR_EQUAL;
    } while (!taken && FindNextFileW(h, &fd));
    FindClose(h);
    return taken;
}

}  // namespace

// A folder of the root whose short name another one there shares is passed
// over for the next number, for the same reason as the root's own name.
std::string temp_folder(const std::string& name) {
    static std::atomic<int> counter{0};
    const std::wstring& base = root();
    for (;;) {
        const std::wstring leaf = platform::to_wide(name + std::to_string(counter++));
        const std::wstring dir = base + L"\\" + leaf;
        make_dirs(dir);
        const std::wstring short_name = short_name_of(dir);
        if (leaf.find(L'\\') != std::wstring::npos || short_name.empty() || !short_name_taken(base, leaf, short_name))
            return platform::from_wide(dir);
        RemoveDirectoryW(dir.c_str());
    }
}

namespace {
std::string unix_to_windows(const std::string& s) {
    std::string out = "Z:";
    for (char c : s) out.push_back(c == '/' ? '\\' : c);
    return out;
}
}  // namespace

std::string source_folder() { return unix_to_windows(TAVRO_SOURCE_DIR); }
std::string binary_folder() { return unix_to_windows(TAVRO_BINARY_DIR); }

std::wstring short_path(const std::wstring& path) {
    wchar_t out[MAX_PATH * 2] = L"";
    const DWORD n = GetShortPathNameW(path.c_str(), out, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(out, n) : std::wstring();
}

std::string read_file(const std::string& path) {
    return util::read_file(path);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::wstring w = platform::to_wide(path);
    size_t slash = w.find_last_of(L'\\');
    if (slash != std::wstring::npos) make_dirs(w.substr(0, slash));
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(h);
    return ok;
}

}  // namespace testenv

namespace testenv {
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(platform::to_wide(folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(platform::from_wide(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}
}  // namespace testenv
