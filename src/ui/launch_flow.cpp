#include "ui/launch_flow.h"

#include <string>

#include "core/util/threads.h"
#include "kit/controls.h"
#include "launch/game_launch.h"
#include "launch/game_log_window.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace ui {

namespace {

bool white(const char* name) {
    auto* box = main_window ? main_window->form.get<kit::EditBox>(name) : nullptr;
    return box && box->text_colour() == kit::rgb(255, 255, 255);
}

bool refuse(const char* title, const char* content) {
    show_message_box(title, content, "知道了");
    switch_page(PAGE_SETTINGS);
    return false;
}

}  // namespace

bool check_launch_settings() {
    if (!main_window) return false;
    if (!white("编辑框_设置_java路径")) return refuse("Java路径设置错误", "请填入正确的路径！");
    auto* automatic = main_window->form.get<kit::CheckBox>("选择框_设置_启动运行内存_自动分配");
    if (!white("编辑框_设置_启动运行内存") && !(automatic && automatic->checked()))
        return refuse("内存大小设置错误", "请填入正确的内存大小！");
    if (!white("编辑框_设置_游戏窗口宽度") || !white("编辑框_设置_游戏窗口高度"))
        return refuse("游戏窗口大小设置错误", "默认大小为854x480 请重新设置！");
    return true;
}

void launch_selected_version() {
    if (program::game_launching || program::game_running) return;
    if (program::selected_version.empty()) {
        show_version_panel(true);
        return;
    }
    if (!check_launch_settings()) return;
    // The account, file completion and monitor steps of the launch come
    // with the account and download pages; until then the player is told.
    show_message_box("启动游戏", "请先在帐户管理中添加帐户。", "知道了");
}

}  // namespace ui
