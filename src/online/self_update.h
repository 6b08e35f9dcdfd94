// The launcher's own update: a manifest fetched over HTTPS names a version,
// its release notes, the new executable's address and its MD5 digest. Only a
// version numerically newer than the running one is offered; the new
// executable runs only when its digest matches, and the program saves the
// player's settings and accounts before it ends for the update. The digest
// is taken as the file arrives; a file that fails it is never kept under
// the new launcher's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace online {

struct UpdateInfo {
    std::string version;
    int32_t force = 0;
    std::string introduce;
    std::string DownloadURL;
    std::string md5;

    bool operator==(const UpdateInfo&) const = default;
};

// A manifest is a few hundred bytes (one entry and its release notes); a
// reply past this is none, and no more of it is read.
inline constexpr size_t kMostUpdateManifestBytes = size_t{64} << 10;
// The whole check, head and body, ends within this.
inline constexpr int kUpdateCheckSeconds = 15;

extern UpdateInfo update_info;
// The manifest's address; only an "https://" address is ever fetched.
extern std::string update_manifest_url;

// <0, 0, >0 as version text a is older than, the same as or newer than b:
// dot-separated numbers compared as numbers, missing parts counting as 0
// ("1.10" > "1.9", "1.0" == "1.0.0"). A text that is not such numbers
// compares equal to everything, so it is never offered.
int compare_versions(const std::string& a, const std::string& b);

// Reads element 0 of the manifest's "Update" array (UTF-8 JSON) into `out`
// (texts code page 936); false when the text does not parse or has no entry.
// It is read as every reply is (json::ReplyJson): the version, the address
// and the digest are taken only as texts held as sent (a number, an object,
// a control character or a character code page 936 lacks: no manifest);
// the notes are shown as far as the code page shows them.
bool parse_update_manifest(const std::string& utf8_text, UpdateInfo& out);

// Fetches the manifest on a worker (the caller waits pumping messages); 1
// with `out` filled when it names a version newer than `running_version`,
// else 0 with `out` unchanged.
int check_for_update(UpdateInfo& out, const std::string& running_version);

// The hidden script that removes the old executable once the program has
// ended, then itself: five lines joined by CR LF, the last without one.
// `dir` ends with a backslash; `script_name` is the script's own file name
// there (tem.vbs unless a file of that name is somebody else's).
std::string self_delete_script(const std::string& dir, const std::string& exe_file_name,
                               const std::string& script_name = "tem.vbs");

// What applying an update needs from the rest of the program.
class UpdateActions {
public:
    virtual ~UpdateActions() = default;
    virtual bool download_running() = 0;
    virtual bool confirm(const std::string& title, const std::string& content) = 0;
    virtual void show_message(const std::string& title, const std::string& content) = 0;
    // Downloads `url` to `path` (one task, one thread), hashing it as it
    // arrives; true when it arrived whole with the MD5 digest `md5` (the
    // text exactly). Anything else leaves no file of it under `path` or
    // beside it: `path` keeps what it held before.
    virtual bool download(const std::string& path, const std::string& url, const std::string& md5) = 0;
    // Writes the settings file and account.json; false when either failed.
    virtual bool save_player_data() = 0;
    // Starts the program at `path` (no arguments, not waited for).
    virtual bool start_program(const std::string& path) = 0;
    // Runs a script with the system's script host, hidden.
    virtual bool open_hidden(const std::string& path) = 0;
    // Ends the program with exit code 0 through its normal teardown (in
    // tests: records it).
    virtual void end_program() = 0;
    // True once the program is closing: the update stops at its next step
    // and starts nothing. By default: once a pumping wait of this thread
    // has met the program's quit.
    virtual bool closing();
};

enum UpdateOutcome : int32_t {
    UPDATE_SKIPPED = 0,    // a download runs, or the player declined
    UPDATE_FAILED = 1,     // the failure box was shown; the offer stays
    UPDATE_STARTED = 2,    // the new program runs and the program ends
};

// The box of an update whose file name is taken by something else.
extern const char kNameTakenTitle[];

// The click on the new-version button. `run_folder` without a trailing
// backslash; `exe_file_name` the running executable's file name. What is
// already under the new launcher's name is never deleted nor written over:
// a file whose digest is the manifest's is the new launcher and is started
// without a download; anything else (another file, one that cannot be
// read, a folder, the running launcher itself) is left as it is, and a box
// names it and says what to do. A download that fails (or no digest in the
// manifest) leaves nothing under the name.
UpdateOutcome apply_update(UpdateActions& actions, const UpdateInfo& info, const std::string& run_folder,
                           const std::string& exe_file_name);

}  // namespace online
