// The launcher toolkit: the game-side operations the launcher gathers in one
// object without data of its own (one instance, made at start-up).
//
// The methods are declared in the order of the class's method table; the
// ones the rest of the program calls are list_versions, java_architecture,
// recommend_heap_size, trim_working_set and build_agent_argument.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace launch {

// Total and free physical memory in MB, as the heap recommendation read them.
struct MemoryFigures {
    int32_t total_mb = 0;
    int32_t free_mb = 0;
};

// One Java runtime found through the registry.
struct JavaRuntime {
    std::string version;       // JAVA_VERSION of the runtime's release file
    std::string javaw_path;    // <runtime>\bin\javaw.exe
    std::string architecture;  // "64", "32", or "" when the release file names neither
};

// Memory figures of memory_status.
enum MemoryKind : int32_t {
    MEMORY_TOTAL_PHYSICAL = 0,
    MEMORY_AVAILABLE_PHYSICAL = 1,
    MEMORY_TOTAL_VIRTUAL = 2,
    MEMORY_AVAILABLE_VIRTUAL = 3,
    MEMORY_TOTAL_PAGE_FILE = 4,
    MEMORY_AVAILABLE_PAGE_FILE = 5,
};

// Records of the methods specified in their own files (web_sources.h,
// game_options.h, mod_info.h, resumable_download.h).
struct SlideItem;
struct NewsItem;
struct GameOptions;
struct ModInfo;
using DownloadProgressRoutine = void (*)(void* context, int64_t total, int64_t done, int32_t elapsed_ms,
                                         int64_t received, int32_t finished);

// Account kinds of build_agent_argument and auth_server_url.
enum AgentKind : int32_t {
    AGENT_PASSPORT = 1,  // unified-passport account
    AGENT_EXTERNAL = 2,  // external authlib-injector server
};

class LauncherToolkit {
public:
    // Appends the name of every version folder under <game folder>\versions
    // and returns how many it appended; with include_empty 0 an empty folder
    // is skipped. A folder whose name code page 936 cannot hold is no
    // version the launcher can name: it is left out, and added to `unheld`
    // when given (see list_subfolders).
    int32_t list_versions(std::vector<std::string>& names, int32_t include_empty,
                          std::vector<std::string>* unheld = nullptr) const;

    // Appends one record per runtime beside the Java home the registry
    // names; -1 when it names none, else 0.
    int32_t find_java_runtimes(std::vector<JavaRuntime>& runtimes) const;

    // "64", "32" or "-1" from the release file of the runtime that holds
    // the given javaw.exe.
    std::string java_architecture(const std::string& javaw_path) const;

    // True when `second` is a newer dotted version than `first`.
    bool compare_versions(const std::string& first, const std::string& second) const;

    // The maximum heap in MB for the architecture ("64" or "32") from the
    // free physical memory; 0 means no recommendation. `figures` is filled
    // in every case.
    int32_t recommend_heap_size(const std::string& architecture, MemoryFigures& figures) const;

    // One memory figure in MB (MemoryKind); 0 for another kind.
    int32_t memory_status(int32_t kind) const;

    void send_window_text(HWND window, const std::string& text) const;

    // The authentication base address of an account kind (AgentKind).
    std::string auth_server_url(int32_t kind, const std::string& server_id, const std::string& server_url) const;

    // The forum's slideshows and news list (web_sources.cpp).
    int32_t fetch_portal_slides(std::vector<SlideItem>& slides) const;
    int32_t fetch_news(std::vector<NewsItem>& news) const;
    int32_t fetch_front_page_slides(std::vector<SlideItem>& slides) const;

    // The last version of the id's inheritance chain; "" when there is none.
    std::string root_version(const std::string& version) const;
    // Writes one line at the top of the toolkit log (<game folder>\Dravel.log
    // unless use_given_file); both in-out texts receive what was used.
    void write_toolkit_log(std::string& text, std::string& file, int32_t use_given_file, int32_t with_time) const;

    // A picture from random-picture service 0..5; empty on failure.
    std::string fetch_random_wallpaper(int32_t source) const;

    // Makes Windows take as many pages as it can from the launcher's working
    // set.
    void trim_working_set() const;

    // Copies every file of `source` into `target`; the number copied.
    int32_t copy_folder_files(const std::string& source, const std::string& target) const;
    // Splits a mods folder's files into archives (.jar, .zip) and others.
    int32_t list_mods(int32_t isolated, const std::string& version, std::vector<std::string>& archives,
                      std::vector<std::string>& others, int32_t full_path) const;
    // 1 when the version's description and its one parent are usable, else
    // 0 with a message.
    int32_t check_version_files(const std::string& version, std::string& message) const;

    // The JVM option that loads the authentication agent (AgentKind); ""
    // for another kind, or when the server id or address could change the
    // command line's meaning. Kind 2 adds a missing "/" to `server_url`.
    std::string build_agent_argument(int32_t kind, const std::string& jar_path, const std::string& server_id,
                                     std::string& server_url) const;

    // Installers: "" on success, else a message (forge_installer.cpp,
    // fabric_installer.cpp). `temp_folder`, when given and not empty, is
    // the work folder; it receives the folder used. A description of the
    // same id that differs is kept aside first (write_version_description):
    // `kept_as` receives its copy's path, empty when none was kept, for the
    // caller to tell the player where it is, as the split's launch tells
    // the copies it keeps.
    std::string install_forge(const std::string& installer_path, std::string* temp_folder = nullptr,
                              std::string* kept_as = nullptr) const;
    std::string install_fabric(const std::string& pack_path, std::string* temp_folder = nullptr,
                               std::string* kept_as = nullptr) const;

    // Whether a version stands alone (1) or inherits (0), and its chain's root.
    void inheritance_info(const std::string& version, int32_t& stands_alone, std::string& root) const;
    // A mod archive's mcmod.info fields; false with a message in `error`.
    bool read_mod_info(const std::string& archive_path, ModInfo& info, std::string& error) const;

    // The game's options.txt (game_options.cpp): in the version's folder
    // when `isolated` is nonzero, else in the game folder.
    bool write_game_options(const GameOptions& options, int32_t isolated = 0,
                            const std::string& version = {}) const;
    GameOptions new_game_options(GameOptions& options) const;
    bool read_game_options(GameOptions& options, int32_t isolated = 0, const std::string& version = {}) const;

    // One URL into one file, resumable (resumable_download.cpp); a
    // DownloadResult code.
    int32_t download_to_file(const std::string& url, const std::string& target,
                             DownloadProgressRoutine progress = nullptr, void* context = nullptr,
                             int64_t resume_offset = 0, const std::string& agent = {}) const;

    // URL scheme and the text resource (url_protocol.cpp).
    void register_url_protocol(const std::string& scheme, const std::string& icon,
                               const std::string& program_path) const;
    std::string read_embedded_text() const;
    bool write_embedded_text(const std::string& executable_path, const std::string& text) const;
};

// The heap recommendation for a free-memory figure, without the rule that
// drops figures the command builder refuses.
int32_t heap_table_size(const std::string& architecture, int32_t free_mb);
// The heap recommendation for a free-memory figure (0: none).
int32_t recommended_heap_for(const std::string& architecture, int32_t free_mb);

// The architecture a Java release file's OS_ARCH names: "64", "32" or "-1".
std::string architecture_of_release(const std::string& release_text);

// The sub-folders of `folder` whose names do not begin with ".", appended to
// `items` as bare names or full paths; returns the array's element count.
// A name code page 936 lacks a character of is given by its short (8.3)
// name. One that has none, and with `own_names_only` (a version's id names
// the files inside its folder too) any such name, is left out and added to
// `unheld`, when given, as shown (those characters as "?").
int32_t list_subfolders(const std::string& folder, std::vector<std::string>& items, bool full_path, bool sort,
                        std::vector<std::string>* unheld = nullptr, bool own_names_only = false);
void sort_texts(std::vector<std::string>& items, bool descending, bool case_sensitive = true);
void reverse_texts(std::vector<std::string>& items);
// True only for an existing empty folder.
bool is_directory_empty(const std::string& path);

// The root address of the unified-passport service (https, explicit port,
// ending in "/"). A setting: the start-up may replace the default.
extern std::string passport_auth_root;

}  // namespace launch
