#include "online/accounts/account_store.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/json/json_document.h"
#include "core/script/script_json_store.h"
#include "core/util/files.h"
#include "core/util/http_helpers.h"
#include "core/util/text.h"
#include "online/online_globals.h"
#include "platform/text.h"

namespace online {

namespace {

// The three stores of the file: the start-up ones when they exist (they
// belong to the window thread that made them), else fresh ones for this call.
struct Stores {
    std::unique_ptr<json::ScriptJsonStore> own_root, own_entry, own_data;
    json::ScriptJsonStore* root;
    json::ScriptJsonStore* entry;
    json::ScriptJsonStore* data;

    Stores() {
        root = account_json_root;
        entry = account_json_entry;
        data = account_json_data;
        if (!root || !entry || !data) {
            own_root = std::make_unique<json::ScriptJsonStore>();
            own_entry = std::make_unique<json::ScriptJsonStore>();
            own_data = std::make_unique<json::ScriptJsonStore>();
            root = own_root.get();
            entry = own_entry.get();
            data = own_data.get();
        }
    }
};

bool has_tokens(int32_t type) {
    return type == ACCOUNT_OFFICIAL || type == ACCOUNT_PASSPORT || type == ACCOUNT_EXTERNAL;
}

// Leading decimal digits (after an optional sign) as a number; 0 for none.
int64_t number_of(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// Far beyond any real list (the writer makes about 560 bytes an account),
// and a bound on what a start reads into memory.
constexpr uint64_t kMaxAccountFileBytes = uint64_t{256} << 20;

// zero_tailed: the file's text, then nothing but NUL bytes (what an
// interrupted write leaves on some file systems): the text is read, and the
// file is kept aside before the next save writes over it.
enum class FileText { missing, whole, zero_tailed, not_whole };

// What a file's bytes (`ok`: read whole) are as the account file's text;
// `text` keeps the text itself. The JSON reader ends a text at its first
// NUL, so a file with one anywhere else (zeros before good accounts,
// UTF-16, text after the zeros, a sparse file) would pass for the part
// before it, often nothing at all: such a file is not read whole.
FileText account_text_of(bool ok, std::string& text) {
    const size_t nul = ok ? text.find('\0') : 0;
    if (ok && nul == std::string::npos) return FileText::whole;
    if (ok && nul > 0 && text.find_first_not_of('\0', nul) == std::string::npos) {
        text.resize(nul);
        return FileText::zero_tailed;
    }
    text.clear();
    return FileText::not_whole;
}

// The file's bytes, when all of them can be the account file's text.
FileText read_account_text(const std::string& path, std::string& text) {
    text.clear();
    if (!util::file_exists(path)) return FileText::missing;
    // The head first: a file of gigabytes of zeros is told without reading it.
    uint64_t size = 0;
    const std::string head = util::read_file_head(path, 4096, size);
    if ((!head.empty() && head[0] == '\0') || size > kMaxAccountFileBytes) return FileText::not_whole;
    bool ok = false;
    text = util::read_file(path, &ok, kMaxAccountFileBytes);
    return account_text_of(ok, text);
}

// The file's text parsed as the reader takes it: escapes decoded; a bare
// null or a word that is no JSON value is no file. The launcher's own
// engine, not the script engine's: it reads any file the writer makes,
// however many accounts it holds.
bool parse_account_text(const std::string& text, json::JsonDocument& doc) {
    if (text.empty() || !doc.parse(text, true)) return false;
    const int32_t type = doc.type_at();
    return type != json::JSON_NULL && type != json::JSON_RAW;
}

// Whether a parsed file has the shape the writer gives it: an object whose
// Player, when there, is an array of objects, each with a data array of
// objects when it has data. Anything else would read as fewer or emptier
// accounts than it holds.
bool has_account_shape(const json::JsonDocument& doc) {
    if (doc.type_at() != json::JSON_OBJECT) return false;
    if (!doc.has_path("Player")) return true;
    if (doc.type_at("Player") != json::JSON_ARRAY) return false;
    const int32_t n = doc.count_at("Player");
    for (int32_t k = 0; k < n; ++k) {
        const std::string at = "Player[" + std::to_string(k) + "]";
        if (doc.type_at(at) != json::JSON_OBJECT) return false;
        const std::string data = at + ".data";
        if (!doc.has_path(data)) continue;
        if (doc.type_at(data) != json::JSON_ARRAY) return false;
        const int32_t m = doc.count_at(data);
        for (int32_t i = 0; i < m; ++i)
            if (doc.type_at(data + "[" + std::to_string(i) + "]") != json::JSON_OBJECT) return false;
    }
    return true;
}

// A value as the reader takes it: a string's text, a number's or a
// boolean's literal as it stands; "" for anything else.
std::string text_at(const json::JsonDocument& doc, const std::string& path) {
    switch (doc.type_at(path)) {
    case json::JSON_STRING: return doc.get_string(path);
    case json::JSON_INTEGER:
    case json::JSON_FLOAT:
    case json::JSON_BOOL: return doc.literal_at(path);
    default: return {};
    }
}

// The first place in a document of the account file's shape that a save
// would not write back (write_account_file writes only the keys below, and
// of the data only its first entry); "" when there is none.
std::string not_written_back(const json::JsonDocument& doc) {
    auto first_other = [&doc](const std::string& path, std::initializer_list<std::string_view> written) {
        std::vector<std::string> keys;
        doc.key_names(path, keys);
        for (const std::string& key : keys) {
            const std::string at = path.empty() ? key : path + "." + key;
            if (std::find(written.begin(), written.end(), key) == written.end()) return at;
            const int32_t type = doc.type_at(at);
            // A text's place holding an object or array is read as "".
            if (key != "data" && key != "Player" && (type == json::JSON_OBJECT || type == json::JSON_ARRAY)) return at;
        }
        return std::string();
    };
    if (std::string other = first_other("", {"Player"}); !other.empty()) return other;
    const int32_t n = doc.type_at("Player") == json::JSON_ARRAY ? doc.count_at("Player") : 0;
    for (int32_t k = 0; k < n; ++k) {
        const std::string at = "Player[" + std::to_string(k) + "]";
        if (std::string other = first_other(at, {"ID", "type", "time", "select", "data"}); !other.empty()) return other;
        const int32_t entries = doc.type_at(at + ".data") == json::JSON_ARRAY ? doc.count_at(at + ".data") : 0;
        if (entries > 1) return at + ".data[1]";
        if (entries == 0) continue;
        const int32_t type = static_cast<int32_t>(number_of(text_at(doc, at + ".type")));
        std::vector<std::string_view> written = {"uuid"};
        if (has_tokens(type)) written.insert(written.end(), {"accessToken", "clientToken"});
        if (type == ACCOUNT_OFFICIAL) written.push_back("userName");
        if (type == ACCOUNT_PASSPORT) written.push_back("permitId");
        if (type == ACCOUNT_EXTERNAL) written.push_back("authlibInjectorUrl");
        std::vector<std::string> keys;
        doc.key_names(at + ".data[0]", keys);
        for (const std::string& key : keys) {
            const std::string place = at + ".data[0]." + key;
            const int32_t kind = doc.type_at(place);
            if (std::find(written.begin(), written.end(), key) == written.end() || kind == json::JSON_OBJECT ||
                kind == json::JSON_ARRAY)
                return place;
        }
    }
    return {};
}

// A byte-order mark before a protected token's bytes says they are UTF-8:
// a token the file held with characters code page 936 lacks is protected
// so, whole. No token the launcher protects as code page 936 begins so.
constexpr std::string_view kUtf8Token = "\xEF\xBB\xBF";

// The text fields of a record, by their keys in the file.
template <class Record>  // AccountRecord, const or not
auto text_field(Record& a, std::string_view key) -> decltype(&a.ID) {
    if (key == "ID") return &a.ID;
    if (key == "uuid") return &a.uuid;
    if (key == "accessToken") return &a.accessToken;
    if (key == "clientToken") return &a.clientToken;
    if (key == "userName") return &a.userName;
    if (key == "permitId") return &a.permitId;
    if (key == "authlibInjectorUrl") return &a.authlibInjectorUrl;
    return nullptr;
}

// Reads the text at `path` into the record's field `key`; a text the code
// page cannot hold whole is also kept as the file has it.
void read_text(const json::JsonDocument& doc, const std::string& path, AccountRecord& a, const char* key) {
    std::string* field = text_field(a, key);
    *field = text_at(doc, path);
    if (doc.type_at(path) != json::JSON_STRING) return;
    std::u16string wide = doc.get_string_w(platform::gbk_to_u16(path));
    if (platform::gbk_to_u16(*field) != wide) a.file_texts.push_back({key, std::move(wide)});
}

// The access token: a protected one is what its bytes hold (UTF-8 after a
// byte-order mark); a plain one (an older file's) is its own text.
void read_token(const json::JsonDocument& doc, const std::string& path, AccountRecord& a) {
    const std::string stored = text_at(doc, path);
    const std::string token = unprotect_token(stored);
    if (token == stored) {
        read_text(doc, path, a, "accessToken");
        return;
    }
    a.accessToken = token;
    if (token.compare(0, kUtf8Token.size(), kUtf8Token) != 0) return;
    std::u16string wide = platform::utf8_to_u16(std::string_view(token).substr(kUtf8Token.size()));
    a.accessToken = platform::u16_to_gbk(wide);
    if (platform::gbk_to_u16(a.accessToken) != wide) a.file_texts.push_back({"accessToken", std::move(wide)});
}

// The file's own text of a field, while the field still holds what was
// read from it; null once it was changed (or when the code page held it).
const std::u16string* file_text_of(const AccountRecord& a, std::string_view key, const std::string& value) {
    for (const AccountRecord::FileText& t : a.file_texts)
        if (t.field == key) return platform::u16_to_gbk(t.text) == value ? &t.text : nullptr;
    return nullptr;
}

// A UTF-16 text as a JSON string of ASCII: the engine reads its escapes
// back into the characters themselves.
std::string json_string_of(std::u16string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    }
    return out + "\"";
}

}  // namespace

bool holds_unheld_text(const AccountRecord& account, std::string_view key) {
    const std::string* field = text_field(account, key);
    return field && file_text_of(account, key, *field) != nullptr;
}

AccountFileState account_file_state(const std::string& path, std::string* extra) {
    if (extra) extra->clear();
    std::string old;
    const FileText read = read_account_text(path, old);
    if (read == FileText::missing) return AccountFileState::missing_or_whole;
    if (util::is_directory(path)) return AccountFileState::folder;
    if (read == FileText::zero_tailed) return AccountFileState::zero_tailed;
    if (read == FileText::whole) {
        if (old.empty()) return AccountFileState::missing_or_whole;
        json::JsonDocument doc;
        if (parse_account_text(old, doc) && has_account_shape(doc)) {
            const std::string more = not_written_back(doc);
            if (more.empty()) return AccountFileState::missing_or_whole;
            if (extra) *extra = more;
            return AccountFileState::holds_more;
        }
    }
    return AccountFileState::unreadable;
}

std::string protect_token(const std::string& token) {
    if (token.empty()) return {};
    DATA_BLOB in{static_cast<DWORD>(token.size()), reinterpret_cast<BYTE*>(const_cast<char*>(token.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return util::base64_encode(bytes);
}

std::string unprotect_token(const std::string& stored) {
    if (stored.empty()) return stored;
    DWORD size = 0;
    if (!CryptStringToBinaryA(stored.c_str(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr) ||
        size == 0) {
        return stored;
    }
    std::string bytes(size, '\0');
    if (!CryptStringToBinaryA(stored.c_str(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr)) {
        return stored;
    }
    bytes.resize(size);
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return stored;
    std::string token(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return token;
}

bool write_account_file(const std::string& path, const std::vector<AccountRecord>& accounts, bool keep_found,
                        std::string* kept_as, std::string* written) {
    if (kept_as) kept_as->clear();
    // A file the reader cannot take whole, or whose zeros may hide what was
    // being written, would lose the accounts it may hold: a copy of it as
    // found is kept before it is replaced.
    const AccountFileState found = account_file_state(path);
    if (found == AccountFileState::folder) return false;
    const bool keep = keep_found || found == AccountFileState::unreadable || found == AccountFileState::zero_tailed ||
                      found == AccountFileState::holds_more;
    Stores s;
    s.root->clear();
    s.entry->clear();
    s.data->clear();
    for (const AccountRecord& a : accounts) {
        // A text the file had and the launcher could not hold goes back as
        // the file had it, unless it was changed meanwhile.
        auto put = [&a](json::ScriptJsonStore& store, const char* key, const std::string& value) {
            if (const std::u16string* found = file_text_of(a, key, value))
                store.set(key, json_string_of(*found), true);
            else
                store.set(key, value);
        };
        put(*s.entry, "ID", a.ID);
        s.entry->set("type", std::to_string(a.type));
        s.entry->set("time", std::to_string(a.time));
        s.entry->set("select", a.select ? "true" : "false");
        put(*s.data, "uuid", a.uuid);
        if (has_tokens(a.type)) {
            const std::u16string* found = file_text_of(a, "accessToken", a.accessToken);
            std::string stored =
                found ? protect_token(std::string(kUtf8Token) + platform::u16_to_utf8(*found)) : protect_token(a.accessToken);
            // A token that cannot be protected is never written in the clear.
            if (stored.empty() && !a.accessToken.empty()) return false;
            s.data->set("accessToken", stored);
            put(*s.data, "clientToken", a.clientToken);
        }
        if (a.type == ACCOUNT_OFFICIAL) put(*s.data, "userName", a.userName);
        if (a.type == ACCOUNT_PASSPORT) put(*s.data, "permitId", a.permitId);
        if (a.type == ACCOUNT_EXTERNAL) put(*s.data, "authlibInjectorUrl", a.authlibInjectorUrl);
        s.entry->push(s.data->to_json(), "data", true);
        s.root->push(s.entry->to_json(), "Player", true);
        s.entry->clear();
        s.data->clear();
    }
    std::string text = s.root->to_json();
    if (text.empty()) return false;  // the engine failed: never write an empty file
    // The old file goes aside only once the new one is written whole.
    if (!util::write_file_atomic(path, text, keep, kept_as)) return false;
    if (written) *written = std::move(text);
    return true;
}

namespace {

size_t digest_of(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The file's bytes, read once, and `seen` made of them: the bytes a reader
// then takes are exactly the ones `seen` describes. `ok` false: not read.
std::string read_as_seen(const std::string& path, AccountFileSeen& seen, bool& ok) {
    seen = AccountFileSeen();
    seen.path = path;
    ok = false;
    std::string bytes = util::read_file(path, &ok, kMaxAccountFileBytes);
    seen.existed = ok || util::file_exists(path);
    if (ok) {
        seen.size = bytes.size();
        seen.digest = digest_of(bytes);
    } else {
        // Unreadable or too large: never the same as a file read or written.
        seen.size = UINT64_MAX;
    }
    return bytes;
}

// Whether the file at `file` holds the bytes `seen` describes a file of.
bool holds_as_seen(const std::string& file, const AccountFileSeen& seen) {
    const AccountFileSeen now = account_file_as_found(file);
    return seen.existed && now.size == seen.size && now.digest == seen.digest;
}

// The names of the copies kept beside `path` so far ("<path>.bad-...").
std::vector<std::wstring> copies_beside(const std::string& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((platform::to_wide(path) + L".bad-*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

}  // namespace

AccountFileSeen account_file_as_found(const std::string& path) {
    AccountFileSeen seen;
    bool ok = false;
    read_as_seen(path, seen, ok);
    return seen;
}

AccountSave save_account_changes(const std::string& path, const std::vector<AccountRecord>& accounts,
                                 AccountFileSeen& seen, std::string* kept_as) {
    if (kept_as) kept_as->clear();
    const bool known = !seen.path.empty() && seen.path == path;
    if (known && accounts == seen.accounts && util::file_exists(path)) return AccountSave::unchanged;
    // Another program may write the file at any moment before this save's
    // rename, after any look taken here: so the save keeps aside whatever
    // file it replaces, right before its rename (a second name of it, which
    // an in-place write up to the rename lands in too), and that copy goes
    // again once it proves to hold what this launcher last read or wrote.
    const std::vector<std::wstring> earlier = known ? copies_beside(path) : std::vector<std::wstring>();
    std::string written, kept;
    if (!write_account_file(path, accounts, known, &kept, &written)) return AccountSave::failed;
    // Only the copy of another program's file is named here: one of a file
    // the reader could not take whole was named at the start.
    if (!known) {
        kept.clear();
    } else if (!kept.empty() && holds_as_seen(kept, seen)) {
        // The launcher's own file after all: nothing of another program's
        // to name. A copy made now goes, unless it is of a file the reader
        // could not take whole; one kept earlier stays as it was.
        const std::wstring name = platform::to_wide(kept);
        const std::wstring leaf = name.substr(name.find_last_of(L'\\') + 1);
        const bool made_now = std::find(earlier.begin(), earlier.end(), leaf) == earlier.end();
        if (made_now && account_file_state(kept) == AccountFileState::missing_or_whole) DeleteFileW(name.c_str());
        kept.clear();
    }
    if (kept_as) *kept_as = kept;
    seen.path = path;
    seen.existed = true;
    seen.accounts = accounts;
    seen.size = written.size();
    seen.digest = digest_of(written);
    return AccountSave::written;
}

namespace {

// The accounts of a file's text as read_account_text finds it.
int32_t accounts_of_text(FileText read, const std::string& text, std::vector<AccountRecord>& accounts) {
    json::JsonDocument doc;
    if (read != FileText::whole && read != FileText::zero_tailed) return -1;
    if (!parse_account_text(text, doc)) return -1;
    // What the zeros followed must be the whole document the writer makes,
    // not its start: a cut file is no list of accounts.
    if (read == FileText::zero_tailed && !has_account_shape(doc)) return -1;
    accounts.clear();
    int32_t n = doc.type_at("Player") == json::JSON_ARRAY ? doc.count_at("Player") : 0;
    bool selected_seen = false;
    for (int32_t k = 0; k < n; ++k) {
        std::string at = "Player[" + std::to_string(k) + "]";
        std::string d = at + ".data[0].";
        AccountRecord a;
        read_text(doc, at + ".ID", a, "ID");
        a.type = static_cast<int32_t>(number_of(text_at(doc, at + ".type")));
        a.time = number_of(text_at(doc, at + ".time"));
        if (!selected_seen && text_at(doc, at + ".select") == "true") {
            a.select = true;
            selected_seen = true;
        }
        read_text(doc, d + "uuid", a, "uuid");
        if (has_tokens(a.type)) {
            read_token(doc, d + "accessToken", a);
            read_text(doc, d + "clientToken", a, "clientToken");
        }
        if (a.type == ACCOUNT_OFFICIAL) read_text(doc, d + "userName", a, "userName");
        if (a.type == ACCOUNT_PASSPORT) read_text(doc, d + "permitId", a, "permitId");
        if (a.type == ACCOUNT_EXTERNAL) read_text(doc, d + "authlibInjectorUrl", a, "authlibInjectorUrl");
        accounts.push_back(std::move(a));
    }
    return n;
}

}  // namespace

int32_t read_account_file(const std::string& path, std::vector<AccountRecord>& accounts) {
    std::string text;
    const FileText read = read_account_text(path, text);
    return accounts_of_text(read, text, accounts);
}

int32_t read_account_file(const std::string& path, std::vector<AccountRecord>& accounts, AccountFileSeen& seen) {
    bool ok = false;
    std::string text = read_as_seen(path, seen, ok);
    const FileText read = seen.existed ? account_text_of(ok, text) : FileText::missing;
    const int32_t n = accounts_of_text(read, text, accounts);
    seen.accounts = accounts;
    return n;
}

}  // namespace online
