#include "ui/launch_flow.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "core/util/files.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "kit/form.h"
#include "launch/game_launch.h"
#include "launch/game_log_window.h"
#include "launch/game_paths.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/launch_globals.h"
#include "launch/natives.h"
#include "launch/version.h"
#include "launch/version_repair.h"
#include "online/accounts/auth_agent.h"
#include "online/download/game_file_lists.h"
#include "online/online_globals.h"
#include "platform/out_of_memory.h"
#include "program/state.h"
#include "ui/account_saves.h"
#include "ui/game_monitor.h"
#include "ui/settings.h"

namespace ui {

LaunchTextsObserver launch_texts_observer;

bool LaunchFlowView::closing() { return util::quit_seen(); }

void LaunchFlowView::select_launched_version(const std::string& id) {
    program::selected_version = id;
    // A file that cannot take it now gets it with the close's save.
    write_last_select(settings_file_path(), id);
}

bool launcher_closing(const kit::Form& window) { return util::quit_seen() || !window.exists(); }

namespace {

// The texts of every step, as the button shows them.
constexpr const char* kLaunching = "启动游戏中";

// A scan started while one still runs replaces it (only a launch scans,
// and one launch runs at a time).
util::WorkerJob missing_scan_job;

std::vector<online::DownloadTask> scan_on_worker(const program::GameFileCatalog& catalog, const std::string& version,
                                                 int kind) {
    std::vector<online::DownloadTask> found;
    if (kind == 1)
        online::list_missing_assets(catalog, version, found);
    else if (kind == 2)
        online::list_missing_libraries(catalog, version, found);
    return found;
}

// Returns the idle texts after a failure shown for two seconds.
void give_up(LaunchFlowView& view, const std::string& version, const char* title) {
    view.set_texts(title, "");
    view.pause(2000);
    if (view.closing()) return;
    view.set_texts("启动游戏", version);
}

std::string file_name_of(const online::DownloadTask& t) {
    std::string name = util::text_after_last(t.path, "\\");
    return name.empty() ? t.name : name;
}

// The completion of one kind: scan, download, scan again while a batch
// leaves files behind, at most kCompletionPasses times. True when nothing
// is missing any more; otherwise `still_missing` holds what is.
bool complete_missing_files(LaunchFlowView& view, const program::GameFileCatalog& catalog, const std::string& version,
                            int kind, const std::string& title, const LaunchFlowSettings& s,
                            std::vector<online::DownloadTask>& still_missing) {
    std::vector<online::DownloadTask> tasks;
    still_missing.clear();
    for (int pass = 0; pass < kCompletionPasses; ++pass) {
        int found = scan_missing_files(catalog, version, tasks, kind, s.mix_source);
        if (found <= 0 || view.closing()) return true;
        int fetched = online::run_download_batch(tasks, title, s.download_threads);
        if (view.closing()) return true;
        if (fetched == found) return true;
        // A file the manager kept under its own name arrived whole (two
        // tasks of one path count once, so the figures alone can differ).
        still_missing.clear();
        for (const online::DownloadTask& t : tasks)
            if (!util::file_exists(t.path)) still_missing.push_back(t);
        if (still_missing.empty()) return true;
    }
    return false;
}

}  // namespace

void handle_launch_click(LaunchFlowView& view, const std::function<void()>& open_version_panel) {
    if (program::game_launching || program::game_running || online::download_batch_active()) return;
    // The player pressed the button as the window appeared: the account
    // check would find an empty list and say there is no account.
    if (!view.accounts_loaded()) {
        if (view.launch_held_ || view.closing()) return;
        view.launch_held_ = true;
        if (!program::selected_version.empty()) view.set_texts("正在验证帐户", kLaunching);
        return;
    }
    if (program::selected_version.empty()) {
        if (open_version_panel) open_version_panel();
        return;
    }
    launch_selected_version(view, program::selected_version);
}

std::vector<std::string> mix_hosts(const program::DownloadHosts& hosts, int32_t source) {
    if (source == program::SOURCE_BMCLAPI || source == program::SOURCE_MCBBS)
        return {hosts.bmclapi_host, hosts.mcbbs_mirror_host};
    return {};
}

void mix_task_hosts(std::vector<online::DownloadTask>& tasks, const std::vector<std::string>& table,
                    const std::string& current, std::mt19937& random) {
    if (table.empty() || current.empty()) return;
    std::uniform_int_distribution<std::size_t> pick(0, table.size() - 1);
    for (online::DownloadTask& t : tasks) t.url = util::replace_text(t.url, current, table[pick(random)], -1, 1, false);
}

int scan_missing_files(const program::GameFileCatalog& catalog, const std::string& version,
                       std::vector<online::DownloadTask>& tasks, int kind, bool mix) {
    tasks.clear();
    std::vector<online::DownloadTask> results;
    program::GameFileCatalog copy(catalog);
    auto hand_back = [&results](std::vector<online::DownloadTask> found) { results = std::move(found); };
    // Without a worker the scan runs here: nothing found must mean nothing
    // missing, never "not scanned".
    if (!missing_scan_job.run([copy, version, kind] { return scan_on_worker(copy, version, kind); }, hand_back))
        results = scan_on_worker(copy, version, kind);
    if (mix) {
        int32_t source = catalog.source();
        std::vector<std::string> table = mix_hosts(catalog.hosts(), source);
        std::string current = source == program::SOURCE_BMCLAPI ? catalog.hosts().bmclapi_host
                              : source == program::SOURCE_MCBBS ? catalog.hosts().mcbbs_mirror_host
                                                                 : std::string();
        std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        mix_task_hosts(results, table, current, random);
    }
    tasks = std::move(results);
    return static_cast<int>(tasks.size());
}

std::string missing_files_message(const std::vector<online::DownloadTask>& missing) {
    constexpr std::size_t kNamed = 5;
    std::string text = "以下文件多次下载仍未成功：";
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) text += "\r\n" + file_name_of(missing[i]);
    if (missing.size() > kNamed) text += "\r\n等共 " + std::to_string(missing.size()) + " 个文件";
    text += "\r\n请检查网络或更换下载源后重试，或在设置中勾选“跳过完整性检查”。";
    return text;
}

const char kKeptDescriptionsTitle[] = "原有的版本 JSON 已另存";

std::string kept_descriptions_message(const std::vector<std::string>& copies) {
    std::string text = "修复版本 JSON 时，以下版本原有的 JSON 与修复后的内容不同，已原样另存为：";
    for (const std::string& copy : copies) text += "\r\n" + copy;
    return text;
}

std::string split_message(const launch::SplitOutcome& split) {
    std::string text;
    if (!split.kept_aside.empty()) text = kept_descriptions_message(split.kept_aside);
    if (!split.moved_to.empty()) {
        if (!text.empty()) text += "\r\n\r\n";
        text += "该整合包的存档、模组和设置等文件已从\r\n" + split.moved_from + "\r\n移到它拆分出的版本的文件夹：\r\n" +
                split.moved_to;
    }
    if (!split.left_behind.empty()) {
        if (!text.empty()) text += "\r\n\r\n";
        text += "以下文件因目标文件夹中已有同名的文件，或正被占用，没有移动，仍在原处：";
        for (const std::string& path : split.left_behind) text += "\r\n" + path;
    }
    return text;
}

void resume_held_launch(LaunchFlowView& view, const std::function<void()>& open_version_panel) {
    if (!view.launch_held_) return;
    view.launch_held_ = false;
    if (view.closing()) return;
    // The texts the held click showed; the flow shows its own from here.
    if (!program::selected_version.empty()) view.set_texts("启动游戏", program::selected_version);
    handle_launch_click(view, open_version_panel);
}

void launch_selected_version(LaunchFlowView& view, std::string version) {
    if (program::game_launching || program::game_running || view.closing()) return;
    if (!view.check_settings() || view.closing()) return;
    program::game_launching = true;
    program::game_pid = 0;
    // A step that runs out of memory (here, or on a worker or a batch the
    // flow waits for) ends the flow where it stands, and the door that ran
    // it tells the player: the launch is over, no flag is left set, and
    // the button shows its idle texts again.
    bool game_started = false;
    const platform::UndoOnFailure ended_short([&view, &version, &game_started] {
        program::validating_account = false;
        program::game_launching = false;
        if (!game_started) program::game_running = false;
        platform::runs_within_memory([&] { view.set_texts("启动游戏", version); });
    });
    // Every step that waits dispatches messages, and the player may close
    // the launcher meanwhile: the flow then ends at its next step, and no
    // game is started with no launcher left to watch it.
    auto closed = [&view] {
        if (!view.closing()) return false;
        program::game_launching = false;
        return true;
    };
    view.set_texts("正在验证帐户", kLaunching);

    program::validating_account = true;
    online::AccountRecord account;
    const std::vector<online::AccountRecord> before = view.accounts();
    bool valid = online::validate_selected_account(view, view.accounts(), account);
    program::validating_account = false;
    // Renewed tokens must survive this launch whatever becomes of it: the
    // server has retired the old ones. A close during the validation saved
    // the accounts before the renewal came back, so they are written here
    // even when the flow ends at once.
    const std::string account_file = program::data_folder + "\\account.json";
    if (closed()) {
        if (view.accounts() != before) save_accounts(account_file, view.accounts());
        return;
    }
    if (!valid) {
        give_up(view, version, "帐户验证不通过");
        program::game_launching = false;
        return;
    }
    std::string accounts_kept;
    if (!save_accounts(account_file, view.accounts(), &accounts_kept)) {
        view.show_message("保存帐户失败", "无法写入 " + account_file + "，请检查该文件是否被占用或文件夹是否可写。");
        give_up(view, version, "游戏启动失败");
        program::game_launching = false;
        return;
    }
    if (!accounts_kept.empty())
        view.show_message(kAccountsChangedElsewhereTitle, accounts_changed_elsewhere_message(account_file, accounts_kept));

    LaunchFlowSettings s = view.settings();
    if (!s.skip_integrity) {
        std::unique_ptr<program::GameFileCatalog> own;
        const program::GameFileCatalog* catalog = program::game_file_catalog;
        if (!catalog) {
            own = std::make_unique<program::GameFileCatalog>();
            own->set_source(program::download_source);
            catalog = own.get();
        }
        struct Kind {
            int kind;
            const char* text;
            const char* title;
        };
        for (const Kind& k : {Kind{2, "检查运行库", "正在补全运行库"}, Kind{1, "检查资源文件", "正在补全资源文件"}}) {
            view.set_texts(k.text, kLaunching);
            std::vector<online::DownloadTask> missing;
            const bool complete = complete_missing_files(view, *catalog, version, k.kind, k.title, s, missing);
            if (closed()) return;
            if (!complete) {
                view.show_message(k.kind == 2 ? "补全运行库失败" : "补全资源文件失败", missing_files_message(missing));
                give_up(view, version, "游戏启动失败");
                program::game_launching = false;
                return;
            }
        }
    }

    if (s.natives_unzip) {
        view.set_texts("解压Natives", kLaunching);
        const launch::NativesReport natives = launch::extract_natives_async(version);
        if (closed()) return;
        if (!natives.ok()) {
            view.show_message("解压Natives失败", launch::natives_failure_text(natives));
            give_up(view, version, "游戏启动失败");
            program::game_launching = false;
            return;
        }
    }

    if (s.memory_auto && launch::launcher_toolkit) {
        launch::MemoryFigures figures{};
        int32_t heap = launch::launcher_toolkit->recommend_heap_size(
            launch::launcher_toolkit->java_architecture(s.java_path), figures);
        view.set_memory_text(heap >= 256 ? std::to_string(heap) : std::string("1024"));
    }

    if (s.json_fix) {
        std::vector<std::string> chain;
        launch::collect_version_chain(version, chain);
        std::vector<std::string> names;
        launch::SplitOutcome split;
        const bool repaired = launch::repair_version_json(version, names, 1, &split);
        if (closed()) return;
        // What the split kept aside or moved of the player's: where each is now.
        if (!split.kept_aside.empty() || !split.moved_to.empty() || !split.left_behind.empty()) {
            view.show_message(kKeptDescriptionsTitle, split_message(split));
            if (closed()) return;
        }
        if (!repaired) {
            view.show_message("修复版本 JSON 失败",
                              "无法写入 " + split.unwritten + "，请检查该文件是否被占用或文件夹是否可写。");
            give_up(view, version, "游戏启动失败");
            program::game_launching = false;
            return;
        }
        // The version chosen was itself a merged description, which no
        // launch takes: the version that now plays it is launched (the
        // merged version under its own id, or the loader version when the
        // plain game took that id), and is the player's choice from now on,
        // among the versions the split wrote. Where the merged version could
        // not be made to play (no jar to give), the split's last version
        // goes, and says what it misses.
        if (chain.size() == 1 && !names.empty()) {
            version = split.plays_as.empty() ? names.back() : split.plays_as;
            view.select_launched_version(version);
        }
    }

    std::string agent, agent_error, agent_kept;
    const bool agent_ready = online::prepare_auth_agent(account, view.program_folder(), program::game_folder, agent,
                                                        agent_error, &agent_kept);
    if (closed()) return;
    if (!agent_ready) {
        view.show_message("无法准备登录组件", agent_error);
        give_up(view, version, "游戏启动失败");
        program::game_launching = false;
        return;
    }
    // The copy is told whatever comes after it.
    if (!agent_kept.empty())
        view.show_message("原有的文件已另存", "游戏文件夹中原有的同名文件与启动器的登录组件不同，已原样另存为：\r\n" +
                                                agent_kept);

    // The player may have changed the settings during the waits.
    const bool settings_ok = view.check_settings();
    if (closed()) return;
    if (!settings_ok) {
        program::game_launching = false;
        view.set_texts("启动游戏", version);
        return;
    }
    s = view.settings();

    program::game_running = true;
    program::game_launching = false;
    view.set_texts("正在启动...", kLaunching);

    launch::LaunchOptions o;
    o.version = version;
    o.java_path = s.java_path;
    o.player_name = account.ID;
    o.access_token = account.accessToken;
    o.uuid = account.uuid;
    o.max_heap = s.memory;
    o.jvm_arguments = s.jvm_arguments;
    o.arguments_before = s.arguments_before;
    o.arguments_after = s.arguments_after;
    o.agent_argument = agent;
    o.window_height = s.window_height;
    o.window_width = s.window_width;
    o.server = s.auto_join ? s.server : std::string();
    o.isolation = s.isolation ? 1 : 0;
    o.skip_integrity = s.skip_integrity ? 1 : 0;
    o.launcher_label = "Tavro Launcher";
    o.stdout_routine = launch::on_game_stdout;
    o.stderr_routine = launch::on_game_stderr;
    std::string message;
    launch::LaunchResult result = launch::launch_game(o, message);
    game_started = result > 0;

    if (result <= 0) {
        std::string title = "启动失败(" + std::to_string(result) + ")";
        std::string content;
        switch (result) {
        case launch::LAUNCH_FILES_MISSING: content = "游戏重要文件缺失，无法启动。"; break;
        case launch::LAUNCH_NO_ARGUMENTS:
            content = "java.lang.NullPointerException: Minecraft Arguments can not be null\r\nMinecraft Arguments出现异常";
            break;
        case launch::LAUNCH_NO_JAVA:
            content = "在创建Java进程时遇到了一个不可预料的错误，请尝试选择正确的Java路径。";
            break;
        default: content = message.empty() ? std::string("游戏进程启动失败") : message; break;
        }
        if (!view.closing()) {
            view.show_message(title, content);
            give_up(view, version, "游戏启动失败");
        }
        program::game_running = false;
        return;
    }

    if (s.show_game_log) view.open_game_log();
    view.set_texts("等待游戏窗口", kLaunching);
    program::game_pid = launch::current_game_pid();
    launch::refresh_game_monitor_title();  // its title follows the game from now on
    game_window = nullptr;
    game_window_seen = false;
    view.start_monitor();
}

}  // namespace ui
