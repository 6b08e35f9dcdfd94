// The account store: the player's accounts in memory (AccountRecord) and in
// the file account.json in the data folder.
//
// The file is code page 936, compact JSON, every value a JSON string:
//   {"Player":[{"ID":..,"type":..,"time":..,"select":..,"data":[{"uuid":..,
//     "accessToken":..,"clientToken":..,"userName"|"permitId"|"authlibInjectorUrl":..}]}]}
// Access tokens are stored protected for the current Windows user (base64 of
// the protected bytes); files that hold plain tokens still load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace online {

enum AccountType : int32_t {
    ACCOUNT_OFFICIAL = 1,  // the official authentication server
    ACCOUNT_OFFLINE = 2,   // a typed name and a random uuid; no server, no tokens
    ACCOUNT_PASSPORT = 3,  // the unified-passport service, under the account's server id
    ACCOUNT_EXTERNAL = 4,  // an authlib-injector compatible server the player named
};

// The account list shows the first 257 accounts as its rows; the others
// stay in the list and in the file.
inline constexpr int32_t kMaxAccountRows = 257;

// One account. Texts are code page 936.
struct AccountRecord {
    std::string ID;           // player (profile) name
    int32_t type = 0;         // AccountType
    std::string uuid;         // profile id
    std::string accessToken;  // plain in memory; protected in the file
    std::string clientToken;
    std::string userName;            // official accounts: the login name
    std::string permitId;            // passport accounts: the server id
    std::string authlibInjectorUrl;  // external accounts: the address as typed
    int64_t time = 0;                // creation time (local_unix_seconds)
    bool select = false;
    // The file's texts that code page 936 cannot hold whole (a name another
    // program stored as \u escapes), as the file has them. The field holds
    // each with "?" in place of what the code page lacks; the writer puts
    // the file's own text back for as long as the field still holds what
    // was read from it.
    struct FileText {
        std::string field;  // "ID", "uuid", "accessToken", ...
        std::u16string text;
        bool operator==(const FileText&) const = default;
    };
    std::vector<FileText> file_texts;

    bool operator==(const AccountRecord&) const = default;
};

// One game profile of an authentication or refresh reply.
struct AuthProfile {
    std::string name;
    std::string id;
    std::string accessToken;
    std::string clientToken;

    bool operator==(const AuthProfile&) const = default;
};

// Whether the record's field (named by its key in the file: "ID", "uuid",
// "accessToken", ...) holds a text the file had with characters code page
// 936 lacks, and so holds it with "?" in their place.
bool holds_unheld_text(const AccountRecord& account, std::string_view key);

// What stands at the account file's path, as the reader finds it.
enum class AccountFileState {
    missing_or_whole,  // nothing there, or a file the reader takes whole
    zero_tailed,       // accounts followed by NUL bytes (an interrupted write): read
    holds_more,        // read, but holding what a save would not write back (see below)
    unreadable,        // a file the reader cannot take whole (see write_account_file)
    folder,            // a folder stands where the file belongs
};
// What stands at `path`. A file holds more than the launcher keeps when a
// save would not write all of it back: a key the writer does not write (at
// the top, in an account or in its data, another program's or a later
// launcher's), a second data entry, an object or array where the writer
// writes a text. `extra`, when given, receives the first such place
// ("Player[0].nickname") for holds_more.
AccountFileState account_file_state(const std::string& path, std::string* extra = nullptr);

// Writes the file at `path` from `accounts` (no accounts: "{}"). The file is
// replaced atomically, so a crash mid-save leaves the old file or the new one,
// never a torn one. A file already there that the reader cannot take whole
// (a NUL byte anywhere, larger than 256 MB, no JSON, or JSON of another
// shape than the writer's: a root that is no object, a Player or data that
// is no array of objects), one whose accounts are followed by NUL bytes,
// and one that holds more than the writer writes back (account_file_state),
// is kept beside it as "<path>.bad-<time>" first (keep_file_aside);
// when it cannot be moved aside, or a token cannot be protected, nothing is
// written and the result is false.
// With `keep_found`, a file there is kept aside whatever it holds. `kept_as`
// names the copy kept, if any; `written` receives the bytes written.
bool write_account_file(const std::string& path, const std::vector<AccountRecord>& accounts,
                        bool keep_found = false, std::string* kept_as = nullptr, std::string* written = nullptr);

// The account file as this launcher last read or wrote it: the accounts it
// held then, and its bytes (their size and digest). Another program may
// write the file meanwhile (a second launcher on the same game, an editor):
// what it wrote is the player's too.
struct AccountFileSeen {
    std::string path;          // empty: nothing seen yet
    bool existed = false;
    std::vector<AccountRecord> accounts;
    uint64_t size = 0;
    size_t digest = 0;
};
// The file at `path` as it stands now; taken before it is read, so a write
// of another program in between counts as one made after the read.
AccountFileSeen account_file_as_found(const std::string& path);

enum class AccountSave { written, unchanged, failed };
// Saves `accounts` to `path` unless they are the ones `seen` last found or
// wrote there: then nothing is written, and whatever another program wrote
// since stays. Accounts of this launcher's own are written, but a file
// another program changed since `seen` (up to the moment the new file
// takes its name) is kept aside as found, and `kept_as` names the copy.
// `seen` then describes what was written. A `seen` of another path (or
// none) changes nothing of write_account_file.
AccountSave save_account_changes(const std::string& path, const std::vector<AccountRecord>& accounts,
                                 AccountFileSeen& seen, std::string* kept_as = nullptr);

// Reads the file at `path` into `accounts` (replacing its contents); the
// number of accounts read, or -1 when the file is missing, empty, not read
// whole (see write_account_file) or no JSON (`accounts` is then left as it
// was). Accounts followed only by NUL bytes (an interrupted write) are read;
// the file is kept aside at the next write. Only the first account marked
// selected stays selected. Takes back
// every file the writer makes, up to 256 MB (some 450,000 accounts).
int32_t read_account_file(const std::string& path, std::vector<AccountRecord>& accounts);
// The same, and `seen` then describes the very bytes read (one read of the
// file: what account_file_as_found would have found, with no write of
// another program between the look and the read) and holds `accounts` as
// the call leaves them.
int32_t read_account_file(const std::string& path, std::vector<AccountRecord>& accounts, AccountFileSeen& seen);

// The access token as stored in the file: the base64 text of the bytes that
// the per-user data protection makes of it. "" when protection fails (and for
// an empty token, which needs none).
std::string protect_token(const std::string& token);
// The stored text back as a token; a text that does not decode and unprotect
// is a plain token and comes back unchanged.
std::string unprotect_token(const std::string& stored);

}  // namespace online
