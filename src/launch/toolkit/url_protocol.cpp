// Registering a URL scheme; reading and writing the embedded text resource.
#include "launch/toolkit/url_protocol.h"

#include <windows.h>

#include "launch/toolkit/launcher_toolkit.h"
#include "platform/text.h"

namespace launch {

namespace {

constexpr WORD kTextType = 1;   // the number Windows gives cursor resources
constexpr WORD kTextName = 300;

void set_default(HKEY key, const wchar_t* subkey, const std::wstring& data) {
    RegSetKeyValueW(key, subkey, nullptr, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

bool is_url_scheme_name(const std::string& name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0])) return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string url_protocol_command(const std::string& program_path) {
    // Unquoted, a path with blanks would run whatever program its first word
    // names ("C:\Program" for "C:\Program Files\...").
    const bool quoted = program_path.size() >= 2 && program_path.front() == '"' && program_path.back() == '"';
    return (quoted ? program_path : "\"" + program_path + "\"") + " \"%1\"";
}

void LauncherToolkit::register_url_protocol(const std::string& scheme, const std::string& icon,
                                            const std::string& program_path) const {
    // The name becomes a key among the file types and classes: only a real
    // scheme name is taken ("*" or "a\\b" are not), and the key goes under
    // the current user's own classes, so nothing of the machine's changes.
    if (!is_url_scheme_name(scheme)) return;
    HKEY classes = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserClassesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &classes, nullptr) !=
        ERROR_SUCCESS)
        return;
    const std::wstring name = platform::to_wide(scheme);
    HKEY key = nullptr;
    if (RegCreateKeyExW(classes, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        set_default(classes, name.c_str(), name + L"Protocol");
        const std::wstring program = platform::to_wide(program_path);
        RegSetKeyValueW(classes, name.c_str(), L"URL Protocol", REG_SZ, program.c_str(),
                        static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
        set_default(key, L"DefaultIcon", platform::to_wide(icon));
        set_default(key, L"shell", L"");
        set_default(key, L"shell\\open", L"");
        set_default(key, L"shell\\open\\command", platform::to_wide(url_protocol_command(program_path)));
        RegCloseKey(key);
    }
    RegCloseKey(classes);
}

bool LauncherToolkit::write_embedded_text(const std::string& executable_path, const std::string& text) const {
    HANDLE update = BeginUpdateResourceW(platform::to_wide(executable_path).c_str(), FALSE);
    if (!update) return false;
    if (!UpdateResourceW(update, MAKEINTRESOURCEW(kTextType), MAKEINTRESOURCEW(kTextName),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), const_cast<char*>(text.data()),
                         static_cast<DWORD>(text.size()))) {
        EndUpdateResourceW(update, TRUE);  // discard: the file stays as it was
        return false;
    }
    return EndUpdateResourceW(update, FALSE) != FALSE;
}

std::string LauncherToolkit::read_embedded_text() const {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kTextName), MAKEINTRESOURCEW(kTextType));
    if (!found) return {};
    const DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!data) return {};
    std::string text(data, size);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace launch
