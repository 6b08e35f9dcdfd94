// The copies the launcher keeps of the player's files: the one the player
// is told of (a file of its own), and the one a save keeps of the file it
// replaces.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "core/util/detail/kept_copies.h"
#include "core/util/detail/open_file_rename.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "platform/text.h"

namespace util {

namespace {

std::atomic<detail::KeptCopyClock> kept_copy_clock{nullptr};
std::atomic<detail::LinkMaker> link_maker{nullptr};

int64_t kept_copy_seconds() {
    const detail::KeptCopyClock clock = kept_copy_clock.load();
    return clock ? clock() : local_unix_seconds();
}

bool make_link(const std::wstring& link, const std::wstring& existing) {
    const detail::LinkMaker maker = link_maker.load();
    return maker ? maker(link, existing) : CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) != FALSE;
}

// A copy's names, in the order they are tried: "<path>.bad-<time>", then
// "-1" to "-99" after it (copies kept within one second).
constexpr int kKeptNames = 100;
std::wstring kept_name(const std::wstring& base, int n) { return n == 0 ? base : base + L"-" + std::to_wstring(n); }

bool all_digits(std::wstring_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// True for "<file>.bad-<digits>" and "<file>.bad-<digits>-<digits>", the
// names of the copies kept of <file>: not a temporary, nor a name of the
// player's that merely begins the same way.
bool is_kept_name(std::wstring_view name, std::wstring_view file) {
    const std::wstring_view tag = L".bad-";
    if (name.size() <= file.size() + tag.size() ||
        CompareStringOrdinal(name.data(), static_cast<int>(file.size()), file.data(), static_cast<int>(file.size()),
                             TRUE) != CSTR_EQUAL ||
        name.substr(file.size(), tag.size()) != tag)
        return false;
    const std::wstring_view rest = name.substr(file.size() + tag.size());
    const size_t dash = rest.find(L'-');
    return dash == std::wstring_view::npos ? all_digits(rest)
                                           : all_digits(rest.substr(0, dash)) && all_digits(rest.substr(dash + 1));
}

HANDLE open_to_read(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The copies kept earlier of the file at `path` as it is now: one that
// holds its bytes as a file of its own, and one that is a second name of
// it (a save killed between its link and its rename leaves one).
struct EarlierCopies {
    std::wstring own, linked;
};

EarlierCopies earlier_copies(const std::wstring& path) {
    EarlierCopies out;
    FileIdentity id;
    if (!file_identity(path, id)) return out;
    const size_t cut = path.find_last_of(L'\\');
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    const std::wstring file = cut == std::wstring::npos ? path : path.substr(cut + 1);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileExW((path + L".bad-*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !is_kept_name(fd.cFileName, file)) continue;
        if (((uint64_t{fd.nFileSizeHigh} << 32) | fd.nFileSizeLow) != id.size) continue;
        const std::wstring copy = folder + fd.cFileName;
        FileIdentity other;
        if (!file_identity(copy, other)) continue;
        if (other.same_file(id)) {
            out.linked = copy;
        } else if (same_file_bytes(path, copy)) {
            out.own = copy;
        }
    } while (out.own.empty() && FindNextFileW(find, &fd));
    FindClose(find);
    return out;
}

// A copy of the file's bytes that is a file of its own: written under a
// temporary name, flushed, and only then given its name (`over`, replacing
// what is there, or else the first free kept name), so that a kill
// meanwhile leaves no half copy under a kept name; the next copy removes
// the temporary. True when the copy has its name, `named`.
bool write_copy(const std::wstring& from, const std::wstring* over, std::wstring& named) {
    HANDLE in = open_to_read(from);
    if (in == INVALID_HANDLE_VALUE) return false;
    const std::wstring temps = from + L".bad";
    const std::wstring temp =
        temps + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetCurrentThreadId());
    // Open, unshared, until it has its name: see remove_stale_temporaries.
    HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return false;
    }
    bool ok = true;
    std::string block(1u << 20, '\0');
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!WriteFile(out, block.data(), got, &put, nullptr) || put != got) {
            ok = false;
            break;
        }
    }
    CloseHandle(in);
    ok = ok && FlushFileBuffers(out);
    bool placed = false;
    if (ok && over != nullptr) {
        placed = detail::rename_open_file(out, *over);
        if (placed) named = *over;
    } else if (ok) {
        const std::wstring base = from + L".bad-" + std::to_wstring(kept_copy_seconds());
        for (int n = 0; n < kKeptNames && !placed; ++n) {
            const std::wstring name = kept_name(base, n);
            placed = detail::rename_open_file(out, name, false);
            if (placed) named = name;
            // A name that is taken is passed; any other refusal ends the try.
            else if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
                break;
        }
    }
    if (!placed) detail::delete_on_close(out);
    if (!CloseHandle(out)) placed = false;
    if (!placed) DeleteFileW(temp.c_str());  // in case the deletion was refused
    detail::remove_stale_temporaries(temps);
    return placed;
}

}  // namespace

bool keep_file_aside(std::string_view path, std::string* kept_as) {
    const std::wstring from = platform::to_wide(path);
    const DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const EarlierCopies earlier = earlier_copies(from);
    std::wstring copy = earlier.own;
    // A second name of the file would change with it: the player, told of
    // it, may well edit the file in place. That name becomes a copy.
    if (copy.empty() && !write_copy(from, earlier.linked.empty() ? nullptr : &earlier.linked, copy)) return false;
    if (kept_as) *kept_as = platform::from_wide(copy);
    return true;
}

namespace detail {

int keep_in_save(const std::wstring& path, std::wstring& kept) {
    const EarlierCopies earlier = earlier_copies(path);
    kept = !earlier.own.empty() ? earlier.own : earlier.linked;
    if (!kept.empty()) return 0;
    const std::wstring base = path + L".bad-" + std::to_wstring(kept_copy_seconds());
    for (int n = 0; n < kKeptNames; ++n) {
        const std::wstring name = kept_name(base, n);
        if (make_link(name, path)) {
            kept = name;
            return 1;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    // No second name can be made (a volume without links, a file that has
    // all it may have): the bytes are copied instead.
    return write_copy(path, nullptr, kept) ? 1 : -1;
}

KeptCopyClock set_kept_copy_clock(KeptCopyClock clock) { return kept_copy_clock.exchange(clock); }

LinkMaker set_link_maker(LinkMaker maker) { return link_maker.exchange(maker); }

}  // namespace detail

}  // namespace util
