#include "ui/startup.h"

#include "core/util/files.h"
#include "core/util/globals.h"
#include "imaging/imaging_globals.h"
#include "kit/kit_globals.h"
#include "launch/launch_globals.h"
#include "online/online_globals.h"
#include "online/self_update.h"
#include "platform/out_of_memory.h"
#include "program/game_file_catalog.h"
#include "program/state.h"
#include "ui/data_folder_lock.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace ui {

namespace {

// The window start_program made, if any.
MainWindow* started_window = nullptr;

// What the player is told when an action of the window ran out of memory
// (the window procedure that ran it stopped it there; the window goes on).
void tell_out_of_memory() {
    show_message_box("内存不足", "启动器的内存不够用了，刚才的操作没有完成。可以关闭一些程序后再试一次。", "知道了");
}

}  // namespace

void init_globals() {
    platform::set_out_of_memory_notice(tell_out_of_memory);
    util::init_util_globals();
    launch::init_launch_globals();
    imaging::init_imaging_globals();
    kit::init_kit_globals();
    // The account stores are made by the first load, once the window shows.
    online::init_online_globals(false);
    // The download-source mapping every download asks; the settings set its source.
    if (program::game_file_catalog == nullptr) {
        program::game_file_catalog = new program::GameFileCatalog();
        program::game_file_catalog->init_members();
    }
}

void release_globals() {
    // The window's workers (the start-up Java search) use the lower layers' objects.
    if (started_window) started_window->stop_background_work();
    // Upper layers first: the download pool's workers and the log window
    // use the objects of the layers below them.
    online::release_online_globals();
    delete program::game_file_catalog;
    program::game_file_catalog = nullptr;
    kit::release_kit_globals();
    imaging::release_imaging_globals();
    launch::release_launch_globals();
    util::release_util_globals();
    platform::set_out_of_memory_notice(nullptr);
}

bool make_program_folders() {
    bool data = util::ensure_folder_exists(program::data_folder);
    bool game = util::ensure_folder_exists(program::game_folder);
    return data && game;
}

void read_start_settings() {
    online::update_manifest_url = read_update_url(util::load_ini_file(settings_file_path()));
}

const char kForeignFolderTitle[] = "无法在此文件夹中运行";
const char kForeignFolderText[] =
    "此文件夹的路径中有启动器无法处理的字符，设置、帐户和游戏都无法保存在这里。"
    "\r\n请把 tavro.exe 移到路径只含中英文和数字的文件夹中再启动。";

bool check_run_folder(bool held) {
    if (held) return true;
    // Before any window: nothing the player does could be kept.
    show_message_box(kForeignFolderTitle, kForeignFolderText, "知道了");
    return false;
}

StartOutcome start_program(const std::string& version) {
    if (!check_run_folder(util::run_folder_held())) return StartOutcome::failed;
    program::version_text = version;
    make_program_folders();
    // Before anything of the folder is read: a launcher that has it already
    // is brought to the front, and this start ends.
    if (take_data_folder(program::data_folder) != FolderTaken::taken) return StartOutcome::handed_over;
    // Before the window: its first load checks the manifest this names.
    read_start_settings();
    // The download side maps every address through the catalogue; the
    // settings choose its source when the window loads them.
    if (!program::game_file_catalog) program::game_file_catalog = new program::GameFileCatalog();
    static MainWindow window;
    started_window = &window;
    if (!window.create(true)) return StartOutcome::failed;
    mark_launcher_window(window.form().handle());
    window.start_first_load();
    return StartOutcome::running;
}

}  // namespace ui
