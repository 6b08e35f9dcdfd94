#include "ui/main_window.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "core/util/files.h"
#include "core/util/threads.h"
#include "imaging/bmp.h"
#include "imaging/wallpaper_tint.h"
#include "kit/kit.h"
#include "kit/kit_globals.h"
#include "platform/text.h"
#include "launch/game_log_window.h"
#include "launch/java_discovery.h"
#include "launch/launch_globals.h"
#include "online/online_globals.h"
#include "program/game_file_catalog.h"
#include "program/state.h"
#include "program/ui_calls.h"
#include "ui/backdrop_window.h"
#include "ui/game_monitor.h"
#include "ui/launch_flow.h"
#include "ui/detail/bitmap_bytes.h"
#include "ui/message_box.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/download_page.h"
#include "ui/pages/update_offer.h"
#include "ui/version_list.h"
#include "ui/wallpaper.h"

namespace ui {

MainWindow* main_window = nullptr;
int32_t current_page = PAGE_HOME;
int32_t settings_list_offset = 0;
int32_t version_list_offset = 0;
bool version_panel_sliding = false;

namespace {

using kit::rgb;

// The page asked for while a cross-fade ran; shown when it ends.
int32_t pending_page = 0;
LaunchTexts launch_texts;
std::string launch_title_text = "启动游戏";
std::string launch_subtitle_text;
kit::ImageGroup* list_images = nullptr;
int version_icon = -1;

kit::Form& F() { return main_window->form; }
template <class T>
T& C(const char* name) {
    return *F().get<T>(name);
}

const kit::TextLook kTitleLook{kit::kFontLarge, true, kit::TextAlign::Left, false};
const kit::TextLook kSmallLook{kit::kFontSmall, false, kit::TextAlign::Left, false};
const kit::TextLook kCentreLook{kit::kFontSmall, false, kit::TextAlign::Center, false};

// A picture drawn in code: a small glyph (no image files carried), as a
// BMP with alpha that the kit reads without a decoder.
std::string icon_picture(int kind) {
    std::vector<uint32_t> px(24 * 24, 0);
    auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < 24 && y < 24) px[y * 24 + x] = c;
    };
    uint32_t white = 0xFFFFFFFFu, grey = 0xFF606060u;
    if (kind == 0) {  // installed version: a small box
        for (int y = 4; y < 20; ++y)
            for (int x = 5; x < 19; ++x) put(x, y, (y == 4 || y == 19 || x == 5 || x == 18 || y == 9) ? grey : 0xFFB8C4D0u);
    } else {
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) put(x, y, ((x - 12) * (x - 12) + (y - 12) * (y - 12) < 100) ? white : 0);
    }
    return imaging::bmp32_from_argb(px.data(), 24, 24);
}

// The add-account page's sub-page while a login is being checked.
constexpr int kAddTabVerifying = 5;

// The launcher's mark, drawn in code: a small isometric block, grass on
// top, sampled 4x4 per pixel for smooth edges.
std::string logo_picture(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
    const double c = size / 2.0, w = size * 0.44, h = w * 0.5, v = w * 1.1;
    const double m = (size - (2 * h + v)) / 2;
    auto face = [&](double x, double y) -> uint32_t {
        if (std::abs(x - c) / w + std::abs(y - (m + h)) / h <= 1) return 0xFF7BC94Eu;  // top
        if (x >= c - w && x < c) {
            double top = m + h + (x - (c - w)) * (h / w);
            if (y >= top && y <= top + v) return y < top + v * 0.22 ? 0xFF5FA83Au : 0xFF9A6A3Cu;
        }
        if (x >= c && x <= c + w) {
            double top = m + 2 * h - (x - c) * (h / w);
            if (y >= top && y <= top + v) return y < top + v * 0.22 ? 0xFF4C8C2Eu : 0xFF7A522Cu;
        }
        return 0;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    uint32_t f = face(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                    if (f == 0) continue;
                    ++a;
                    r += (f >> 16) & 255;
                    g += (f >> 8) & 255;
                    b += f & 255;
                }
            if (a == 0) continue;
            px[static_cast<size_t>(y) * size + x] =
                ((a * 255 / 16) << 24) | ((r / a) << 16) | ((g / a) << 8) | (b / a);
        }
    return imaging::bmp32_from_argb(px.data(), static_cast<uint32_t>(size), static_cast<uint32_t>(size));
}

void set_download_source(int32_t n) {
    if (program::game_file_catalog) program::game_file_catalog->set_source(n);
}


const std::string& wallpaper_of(int32_t page) {
    if (page == PAGE_HOME) return home_wallpaper;
    finish_wallpaper_copies();
    if (page == PAGE_ADD_ACCOUNT) return add_account_wallpaper;
    return imaging::page_wallpaper.empty() ? home_wallpaper : imaging::page_wallpaper;
}

// The home page's copy is held as a picture, without its bytes, while the
// launcher idles (see let_go_of_start_copy_bytes).
void show_wallpaper_of(kit::PictureBox& box, int32_t page) {
    const std::string& bytes = wallpaper_of(page);
    if (bytes.empty() && home_wallpaper_picture())
        box.set_picture(home_wallpaper_picture());
    else
        box.set_image(bytes);
}

void end_page_fade() {
    C<kit::PictureBox>("图片框_背景壁纸_过渡遮罩").set_visible(false);
    if (pending_page != 0) {
        int32_t next = pending_page;
        pending_page = 0;
        switch_page(next);
    }
}

void present_page_wallpapers(const std::string& panel, const std::string& page) {
    if (!main_window) return;
    C<kit::PictureBox>("图片框_底层面板背景").set_image(panel);
    if (current_page != PAGE_HOME && current_page != PAGE_ADD_ACCOUNT)
        C<kit::PictureBox>("图片框_背景壁纸").set_image(page);
}

void apply_page_blur(int32_t level) {
    apply_page_wallpaper_level(level);
    // A page other than home shows the pages' background at once.
    if (current_page != PAGE_HOME && current_page != PAGE_ADD_ACCOUNT) finish_wallpaper_copies();
    present_page_wallpapers(imaging::panel_wallpaper, imaging::page_wallpaper);
}

// Settings page --------------------------------------------------------

struct SettingRow {
    int top = 0;
};

kit::Label& add_label(const char* name, kit::Place place, kit::Control* parent, const std::string& text,
                      kit::Colour colour = rgb(255, 255, 255), kit::TextLook look = kSmallLook) {
    auto& l = F().add<kit::Label>(name, place, parent);
    l.set_look(look);
    l.set_colour(colour);
    l.set_text(text);
    return l;
}

// A page's title: a label across the top that also drags the window.
kit::Label& page_title(kit::GroupBox& page, const char* name, const char* text) {
    auto& title = add_label(name, {30, 0, 760, 48}, &page, text, rgb(255, 255, 255), kTitleLook);
    title.on(4, [] { start_window_drag(); });
    return title;
}

kit::Colour valid_colour(bool valid) { return valid ? rgb(255, 255, 255) : rgb(255, 50, 50); }

void validate_java_path_field() {
    auto& box = C<kit::EditBox>("编辑框_设置_java路径");
    box.set_text_colour(valid_colour(is_valid_java_path(box.text())));
}
void validate_memory_field() {
    auto& box = C<kit::EditBox>("编辑框_设置_启动运行内存");
    box.set_text_colour(valid_colour(is_valid_memory(box.text())));
}
void validate_width_field() {
    auto& box = C<kit::EditBox>("编辑框_设置_游戏窗口宽度");
    box.set_text_colour(valid_colour(is_valid_window_size(box.text(), GetSystemMetrics(SM_CXSCREEN))));
}
void validate_height_field() {
    auto& box = C<kit::EditBox>("编辑框_设置_游戏窗口高度");
    box.set_text_colour(valid_colour(is_valid_window_size(box.text(), GetSystemMetrics(SM_CYSCREEN))));
}

void show_slider_value(const char* slider, const char* label) {
    auto& s = C<kit::Slider>(slider);
    s.set_filled_length(s.position());
    C<kit::Label>(label).set_text(std::to_string(s.position()));
}

// The thread slider starts at 1: its bar fills from there, and the label
// shows the count itself.
void show_thread_count() {
    auto& s = C<kit::Slider>("滑块条_设置_下载最大线程数");
    s.set_filled_length(s.position() - 1);
    C<kit::Label>("标签_设置_下载设置_线程数").set_text(std::to_string(s.position()));
}

// The start-up Java search ----------------------------------------------
//
// "where java" can take seconds (a cold disk, a slow PATH): it runs on a
// worker, and its result is posted back to the window thread, which alone
// touches the controls.

util::ThreadHandle java_search_thread = nullptr;
// The memory box still holds the interim text the search may replace.
bool memory_follows_java_search = false;
bool java_search_waiting = false;  // to start once the window has drawn itself
std::uintptr_t java_search_timer = 0;
const char* const kInterimMemoryText = "1024";

struct JavaSearchResult {
    std::string path;
    int32_t heap = 0;
};

void apply_java_search(const JavaSearchResult& result) {
    if (!main_window || !main_window->form.exists()) return;
    auto& java = C<kit::EditBox>("编辑框_设置_java路径");
    bool filled = false;
    // What the player typed meanwhile wins.
    if (java.text().empty() && !result.path.empty()) {
        java.set_text(result.path);
        validate_java_path_field();
        filled = true;
    }
    auto& mem = C<kit::EditBox>("编辑框_设置_启动运行内存");
    if (memory_follows_java_search && filled && mem.text() == kInterimMemoryText) {
        mem.set_text(memory_text_for_heap(result.heap, util::file_exists(result.path)));
        validate_memory_field();
    }
    memory_follows_java_search = false;
}

DWORD WINAPI search_java(void*) {
    std::vector<std::string> found;
    if (java_path_finder) java_path_finder(found);
    // Stopped: the launcher is closing and the toolkit is about to go.
    if (util::stop_requested()) return 0;
    auto result = std::make_shared<JavaSearchResult>();
    if (!found.empty()) {
        result->path = found.front();
        if (launch::launcher_toolkit && util::file_exists(result->path)) {
            launch::MemoryFigures figures{};
            result->heap = launch::launcher_toolkit->recommend_heap_size(
                launch::launcher_toolkit->java_architecture(result->path), figures);
        }
    }
    if (main_window) main_window->form.post([result] { apply_java_search(*result); });
    return 0;
}

void start_java_search(bool memory_follows) {
    memory_follows_java_search = memory_follows;
    // One search at a time: a later load waits for the running one's result.
    if (java_search_waiting || util::is_thread_running(java_search_thread) == 1) return;
    if (!main_window || !main_window->form.exists()) {
        util::start_worker_thread(search_java, java_search_thread);
        return;
    }
    // Started once the window has drawn itself (a timer comes after the
    // paint): the search starts processes, and under a busy system those
    // would hold up the window's first frame.
    java_search_waiting = true;
    java_search_timer = main_window->form.set_timer(1, [] {
        main_window->form.kill_timer(java_search_timer);
        java_search_waiting = false;
        if (util::is_thread_running(java_search_thread) != 1)
            util::start_worker_thread(search_java, java_search_thread);
    });
}

void apply_news_switch() {
    bool on = C<kit::CheckBox>("选择框_设置_推送_mcbbs开启").checked();
    C<kit::Label>("标签_主页_标题").set_visible(on);
    C<kit::Label>("标签_主页_英文标题").set_visible(on);
    C<kit::GroupBox>("分组框_主页_mcbbs推送").set_visible(on);
}

void build_settings_page(kit::GroupBox& page) {
    page_title(page, "分组框_设置_标题", "设置");
    auto& back = F().add<kit::Button>("按钮_设置_返回主页", {820, 8, 110, 32}, &page);
    back.set_text("返回主页");
    back.on(0, [] {
        if (!save_settings())
            show_message_box("设置未保存", "无法写入设置文件 Tavro.ini，请检查数据文件夹是否可写。", "确定");
        switch_page(PAGE_HOME);
    });

    auto& viewport = F().add<kit::GroupBox>("分组框_设置_父列表", {30, 56, 880, 360}, &page);
    viewport.set_ground(rgb(20, 22, 28), 150, 8);
    auto& list = F().add<kit::GroupBox>("分组框_设置_子列表", {0, 0, 880, 780}, &viewport);
    auto& bar = F().add<kit::ScrollBar>("图标列表框_设置_滚动条", {916, 56, 10, 360}, &page);
    bar.on(0, [] {
        if (!C<kit::GroupBox>("分组框_设置_父列表").shown()) return;
        settings_list_offset = -C<kit::ScrollBar>("图标列表框_设置_滚动条").position();
        scroll_settings_list(settings_list_offset);
    });

    const kit::Colour head = rgb(140, 190, 255);
    int y = 16;
    auto section = [&](const char* name, const char* text) {
        add_label(name, {24, y, 400, 24}, &list, text, head, kTitleLook);
        y += 34;
    };
    auto edit = [&](const char* label_name, const char* label, const char* name, int width) -> kit::EditBox& {
        add_label(label_name, {24, y + 6, 150, 22}, &list, label);
        auto& e = F().add<kit::EditBox>(name, {180, y, width, 30}, &list);
        y += 40;
        return e;
    };
    auto check = [&](const char* name, const char* text, int x) -> kit::CheckBox& {
        auto& c = F().add<kit::CheckBox>(name, {x, y, 260, 26}, &list);
        c.set_text(text);
        return c;
    };

    section("标签_设置_启动设置", "启动设置");
    auto& java = edit("标签_设置_java路径", "Java 路径", "编辑框_设置_java路径", 480);
    java.set_text("D:\\JAVA\\bin\\javaw.exe");
    java.on(0, [] { validate_java_path_field(); });
    auto& choose = F().add<kit::Button>("按钮_设置_java路径_选择", {670, y - 40, 80, 30}, &list);
    choose.set_text("浏览");
    choose.set_style(kit::ButtonStyle::Light);
    choose.on(0, [] {
        wchar_t file[MAX_PATH] = L"";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = F().handle();
        ofn.lpstrFilter = L"javaw\0javaw.exe\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = L"C:\\";
        ofn.lpstrTitle = L"\x8BF7\x9009\x62E9 javaw.exe \x6240\x5728\x4F4D\x7F6E";  // 请选择 javaw.exe 所在位置
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (GetOpenFileNameW(&ofn)) {
            C<kit::EditBox>("编辑框_设置_java路径").set_text(platform::from_wide(file));
            validate_java_path_field();
        }
    });
    auto& autofill = F().add<kit::Button>("按钮_设置_java路径_自动填入", {758, y - 40, 90, 30}, &list);
    autofill.set_text("自动填入");
    autofill.set_style(kit::ButtonStyle::Light);
    autofill.on(0, [] {
        launch::JavaPathField field;
        field.read = [] { return C<kit::EditBox>("编辑框_设置_java路径").text(); };
        field.write = [](const std::string& text) {
            C<kit::EditBox>("编辑框_设置_java路径").set_text(text);
            validate_java_path_field();
        };
        launch::cycle_java_path(field);
    });
    auto& mem = edit("标签_设置_启动运行内存", "最大内存 (MB)", "编辑框_设置_启动运行内存", 160);
    mem.set_text("4096");
    mem.on(0, [] { validate_memory_field(); });
    y -= 40;
    check("选择框_设置_启动运行内存_自动分配", "自动分配内存", 360);
    y += 40;
    check("选择框_设置_启用版本隔离", "版本隔离", 24);
    check("选择框_设置_显示游戏日志", "显示游戏日志", 300);
    check("选择框_设置_忽略游戏完整性", "跳过完整性检查", 580);
    y += 34;
    check("选择框_设置_启动natives解压", "启动时解压 Natives", 24);
    check("选择框_设置_进行json修复", "修复版本 JSON", 300);
    y += 44;

    section("标签_设置_游戏设置", "游戏设置");
    edit("标签_设置_jvm参数", "JVM 参数", "编辑框_设置_jvm参数", 560);
    edit("标签_设置_前置参数", "前置参数", "编辑框_设置_前置参数", 560);
    edit("标签_设置_后置参数", "后置参数", "编辑框_设置_后置参数", 560);
    check("选择框_设置_自动进服", "自动进入服务器", 24);
    auto& server = F().add<kit::EditBox>("编辑框_设置_自动进服", {300, y, 440, 30}, &list);
    server.set_placeholder("地址:端口");
    y += 40;
    auto& width = edit("标签_设置_游戏窗口宽度", "窗口宽度", "编辑框_设置_游戏窗口宽度", 120);
    width.on(0, [] { validate_width_field(); });
    y -= 40;
    add_label("标签_设置_游戏窗口高度", {330, y + 6, 80, 22}, &list, "窗口高度");
    auto& height = F().add<kit::EditBox>("编辑框_设置_游戏窗口高度", {420, y, 120, 30}, &list);
    height.on(0, [] { validate_height_field(); });
    y += 50;

    section("标签_设置_下载设置", "下载设置");
    add_label("标签_设置_下载设置_线程标题", {24, y + 2, 150, 22}, &list, "最大线程数");
    auto& threads = F().add<kit::Slider>("滑块条_设置_下载最大线程数", {180, y, 400, 26}, &list);
    threads.set_range(1, 64);
    add_label("标签_设置_下载设置_线程数", {600, y + 2, 60, 22}, &list, "16");
    threads.on(0, [] { show_thread_count(); });
    y += 40;
    const char* radios[] = {"单选框_设置_下载源_mix", "单选框_设置_下载源_官方", "单选框_设置_下载源_bmcl",
                            "单选框_设置_下载源_mcbbs"};
    const char* radio_texts[] = {"混合源", "官方源", "BMCLAPI", "MCBBS"};
    const int32_t choices[] = {RADIO_MIX, RADIO_OFFICIAL, RADIO_BMCLAPI, RADIO_MCBBS};
    for (int i = 0; i < 4; ++i) {
        auto& r = F().add<kit::RadioBox>(radios[i], {24 + i * 150, y, 140, 26}, &list);
        r.set_group(1);
        r.set_text(radio_texts[i]);
        int32_t n = download_source_of_radio(choices[i]);
        r.on(0, [n] { set_download_source(n); });
    }
    y += 50;

    section("标签_设置_外观设置", "个性化");
    add_label("标签_设置_主页模糊标题", {24, y + 2, 150, 22}, &list, "主页壁纸模糊度");
    auto& home_blur = F().add<kit::Slider>("滑块条_设置_主页壁纸模糊度", {180, y, 400, 26}, &list);
    home_blur.set_range(0, 254);
    add_label("标签_设置_主页壁纸模糊度", {600, y + 2, 60, 22}, &list, "10");
    home_blur.on(0, [] {
        show_slider_value("滑块条_设置_主页壁纸模糊度", "标签_设置_主页壁纸模糊度");
        apply_home_wallpaper_blur(C<kit::Slider>("滑块条_设置_主页壁纸模糊度").position());
        if (current_page == PAGE_HOME) C<kit::PictureBox>("图片框_背景壁纸").set_image(home_wallpaper);
    });
    y += 40;
    add_label("标签_设置_页面模糊标题", {24, y + 2, 150, 22}, &list, "页面壁纸模糊度");
    auto& page_blur = F().add<kit::Slider>("滑块条_设置_操作页壁纸模糊度", {180, y, 400, 26}, &list);
    page_blur.set_range(0, 254);
    add_label("标签_设置_操作页壁纸模糊度", {600, y + 2, 60, 22}, &list, "40");
    page_blur.on(0, [] {
        show_slider_value("滑块条_设置_操作页壁纸模糊度", "标签_设置_操作页壁纸模糊度");
        apply_page_blur(C<kit::Slider>("滑块条_设置_操作页壁纸模糊度").position());
    });
    y += 40;
    auto& follow = F().add<kit::RadioBox>("单选框_设置_色彩_色彩跟随背景", {24, y, 160, 26}, &list);
    follow.set_group(2);
    follow.set_text("色彩跟随壁纸");
    follow.on(0, [] { apply_accent_colour(wallpaper_average_colour); });
    auto& custom = F().add<kit::RadioBox>("单选框_设置_色彩_自定义色彩", {200, y, 140, 26}, &list);
    custom.set_group(2);
    custom.set_text("自定义色彩");
    custom.on(0, [] { apply_accent_colour(C<kit::Label>("标签_设置_外观色彩_示例").colour()); });
    add_label("标签_设置_外观色彩_示例", {350, y + 2, 190, 22}, &list, colour_text(rgb(238, 92, 92)), rgb(238, 92, 92));
    auto& pick = F().add<kit::Button>("按钮_设置_色彩_设置颜色", {550, y - 2, 100, 30}, &list);
    pick.set_text("设置颜色");
    pick.set_style(kit::ButtonStyle::Light);
    pick.on(0, [] {
        COLORREF custom_colours[16] = {};
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = F().handle();
        cc.lpCustColors = custom_colours;
        cc.Flags = CC_FULLOPEN;
        if (!ChooseColorW(&cc)) return;
        auto& sample = C<kit::Label>("标签_设置_外观色彩_示例");
        sample.set_colour(cc.rgbResult);
        sample.set_text(colour_text(cc.rgbResult));
        if (C<kit::RadioBox>("单选框_设置_色彩_自定义色彩").checked()) apply_accent_colour(cc.rgbResult);
    });
    auto& folder = F().add<kit::Button>("按钮_设置_打开壁纸文件夹", {660, y - 2, 130, 30}, &list);
    folder.set_text("打开壁纸文件夹");
    folder.set_style(kit::ButtonStyle::Light);
    folder.on(0, [] { util::shell_open(program::data_folder + "\\backgroundImage"); });
    y += 50;

    section("标签_设置_其他设置", "其他");
    check("选择框_设置_推送_mcbbs开启", "显示主页资讯", 24).on(0, [] { apply_news_switch(); });
    check("选择框_设置_接收更新", "接收更新提醒", 300);
    y += 36;
    add_label("标签_设置_启动完成标题", {24, y + 2, 150, 22}, &list, "游戏启动后");
    const char* after[] = {"单选框_设置_启动完成_最小化", "单选框_设置_启动完成_关闭", "单选框_设置_启动完成_不操作"};
    const char* after_texts[] = {"最小化启动器", "关闭启动器", "不操作"};
    for (int i = 0; i < 3; ++i) {
        auto& r = F().add<kit::RadioBox>(after[i], {180 + i * 150, y, 140, 26}, &list);
        r.set_group(3);
        r.set_text(after_texts[i]);
    }
    y += 46;
    add_label("标签_说明标签_版本", {24, y, 400, 22}, &list, "版本: " + program::version_text, rgb(190, 190, 190));
    y += 40;
    list.set_height(y);
}

// Version panel ---------------------------------------------------------

void layout_version_list() {
    auto& list = C<kit::IconList>("图标列表框_版本选择_列表");
    auto& bar = C<kit::ScrollBar>("滚动条_版本选择_列表");
    auto& viewport = C<kit::GroupBox>("分组框_版本选择_父列表");
    int rows = list.row_count();
    C<kit::GroupBox>("分组框_版本选择_无版本").set_visible(rows == 0);
    int height = rows * list.row_height();
    list.set_height(std::max(height, 1));
    bar.set_visible(rows > 0 && height >= viewport.height());
    bar.set_range(0, std::max(0, height - viewport.height()));
    bar.set_position(0);
}

int fill_version_list() {
    std::vector<std::string> names;
    if (launch::launcher_toolkit) launch::launcher_toolkit->list_versions(names, 1);
    if (names.empty()) return 0;
    auto& list = C<kit::IconList>("图标列表框_版本选择_列表");
    list.clear();
    list.set_top(0);
    version_list_offset = 0;
    for (const std::string& name : names) {
        int row = list.insert_row();
        list.set_value(row, 1, version_icon);
        list.set_text(row, 2, name);
        list.set_text(row, 5, "删除");
    }
    layout_version_list();
    return 1;
}

void build_version_panel() {
    auto& panel = F().add<kit::GroupBox>("分组框_版本选择_板块", {0, 0, kWindowWidth, kWindowHeight});
    panel.set_ground(rgb(0, 0, 0), 110);
    panel.set_visible(false);
    panel.on(3, [] { close_version_panel(); });
    auto& box = F().add<kit::GroupBox>("分组框_版本选择_容器", {kWindowWidth, 0, 340, kWindowHeight}, &panel);
    box.set_ground(rgb(246, 247, 250), 255);
    add_label("标签_版本选择_标题", {24, 22, 200, 28}, &box, "选择版本", rgb(40, 44, 52), kTitleLook);
    auto& accent = add_label("标签_版本选择_bg", {24, 54, 36, 3}, &box, "");
    accent.set_ground(kit::theme().accent, 255);
    auto& viewport = F().add<kit::GroupBox>("分组框_版本选择_父列表", {12, 70, 306, 420}, &box);
    auto& list = F().add<kit::IconList>("图标列表框_版本选择_列表", {0, 0, 306, 1}, &viewport);
    list.set_image_group(list_images);
    list.set_row_height(56);
    kit::ElementLayout pic;
    pic.kind = kit::ElementKind::Picture;
    pic.place = {22, 16, 24, 24};
    list.set_element(1, pic);
    kit::ElementLayout text;
    text.kind = kit::ElementKind::Text;
    text.place = {54, 15, 190, 26};
    text.size_pt = kit::kFontLarge;
    text.colour = rgb(96, 96, 96);
    list.set_element(2, text);
    // Deleting: the row under the pointer shows its 删除, and a right click
    // on any row asks the same question.
    kit::ElementLayout remove;
    remove.kind = kit::ElementKind::Text;
    remove.place = {250, 16, 48, 24};
    remove.colour = rgb(214, 64, 52);
    remove.align = kit::TextAlign::Center;
    remove.hover_only = true;
    list.set_element(5, remove);
    list.on(2, [](kit::Control&, std::intptr_t row, std::intptr_t element) {
        select_version(static_cast<int32_t>(row), static_cast<int32_t>(element));
    });
    list.on(4, [](kit::Control&, std::intptr_t row, std::intptr_t) { delete_version_row(static_cast<int32_t>(row)); });
    list.on(9, [](kit::Control&, std::intptr_t row, std::intptr_t) { delete_version_row(static_cast<int32_t>(row)); });
    auto& bar = F().add<kit::ScrollBar>("滚动条_版本选择_列表", {322, 70, 8, 420}, &box);
    bar.set_visible(false);
    bar.on(0, [] {
        if (!C<kit::GroupBox>("分组框_版本选择_板块").visible()) return;
        version_list_offset = -C<kit::ScrollBar>("滚动条_版本选择_列表").position();
        scroll_version_list(version_list_offset);
    });
    auto& empty = F().add<kit::GroupBox>("分组框_版本选择_无版本", {12, 160, 306, 120}, &box);
    add_label("标签_版本选择_无版本", {0, 20, 306, 26}, &empty, "还没有安装任何版本", rgb(96, 96, 96),
              {kit::kFontLarge, true, kit::TextAlign::Center, false});
    add_label("标签_版本选择_无版本_提示", {0, 54, 306, 22}, &empty, "点击下方的“获取游戏”下载一个版本吧",
              rgb(140, 140, 140), kCentreLook);
    auto& back = F().add<kit::SuperButton>("超级按钮_版本选择_返回", {16, 504, 150, 52}, &box);
    back.set_text("返回");
    back.set_ground(rgb(120, 126, 136), 255, 6);
    back.on(0, [] { close_version_panel(); });
    back.on(4, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(5, point); });
    auto& get = F().add<kit::SuperButton>("超级按钮_版本选择_获取游戏", {174, 504, 150, 52}, &box);
    get.set_text("获取游戏");
    get.set_ground(kit::theme().accent, 255, 6);
    get.on(0, [] { go_to_download_page(); });
    get.on(4, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(4, point); });
}

// Pages -----------------------------------------------------------------

void back_home_button(kit::GroupBox& page, const char* name) {
    auto& back = F().add<kit::Button>(name, {820, 8, 110, 32}, &page);
    back.set_text("返回主页");
    back.set_style(kit::ButtonStyle::Light);
    back.on(0, [] { switch_page(PAGE_HOME); });
}

void build_pages(kit::TabControl& tabs) {
    auto& home = F().add<kit::GroupBox>("分组框_主页", {0, 0, kWindowWidth, 432}, &tabs);
    page_title(home, "分组框_主页_标题", "");
    add_label("标签_主页_标题", {48, 120, 500, 60}, &home, "Tavro",
              rgb(255, 255, 255), {40, true, kit::TextAlign::Left, false});
    add_label("标签_主页_英文标题", {52, 186, 500, 28}, &home, "我的世界 Java 版启动器", rgb(225, 230, 240),
              {kit::kFontLarge, false, kit::TextAlign::Left, false});
    auto& news = F().add<kit::GroupBox>("分组框_主页_mcbbs推送", {600, 90, 320, 260}, &home);
    news.set_ground(rgb(10, 12, 18), 120, 10);
    add_label("标签_主页_推送标题", {20, 16, 280, 24}, &news, "资讯", rgb(255, 255, 255), kTitleLook);
    add_label("标签_主页_推送内容", {20, 52, 280, 140}, &news,
              "选择一个版本和帐户，点击“启动游戏”即可开始。\n在“设置”中可以调整 Java、内存和下载源。",
              rgb(215, 220, 228), {kit::kFontSmall, false, kit::TextAlign::Left, true});
    auto& details = F().add<kit::SuperButton>("超级按钮_主页_mcbbs推送_前往详细页", {20, 206, 120, 34}, &news);
    details.set_text("前往详细页");
    details.set_ground(rgb(255, 255, 255), 40, 6);
    details.on(0, [] { open_web_page(news_page_address); });

    auto& download = F().add<kit::GroupBox>("分组框_下载", {0, 0, kWindowWidth, 432}, &tabs);
    page_title(download, "分组框_下载_标题", "下载游戏");
    back_home_button(download, "按钮_下载_返回主页");
    const char* categories[] = {"标签_下载_分类_正式版", "标签_下载_分类_快照版", "标签_下载_分类_测试版",
                                "标签_下载_分类_远古版"};
    const char* category_texts[] = {"正式版", "快照版", "测试版", "远古版"};
    for (int i = 0; i < 4; ++i) {
        auto& l = add_label(categories[i], {40 + i * 110, 60, 100, 28}, &download, category_texts[i],
                            rgb(255, 255, 255), {kit::kFontLarge, false, kit::TextAlign::Center, false});
        l.set_alpha(155);
        l.on(2, [](kit::Control& sender, std::intptr_t, std::intptr_t) { set_label_hover(sender, 1); });
        l.on(3, [](kit::Control& sender, std::intptr_t, std::intptr_t) { set_label_hover(sender, 0); });
    }
    auto& focus = add_label("标签_下载_指引1_焦点", {40, 92, 100, 3}, &download, "");
    focus.set_ground(kit::theme().accent, 255);
    auto& resources = F().add<kit::GroupBox>("分组框_下载_资源列表", {40, 104, 880, 318}, &download);
    resources.set_ground(rgb(20, 22, 28), 130, 8);
    add_label("标签_下载_空列表", {0, 140, 880, 26}, &resources, "版本列表载入中……", rgb(200, 205, 215), kCentreLook);

    auto& accounts = F().add<kit::GroupBox>("分组框_帐户管理", {0, 0, kWindowWidth, 432}, &tabs);
    page_title(accounts, "分组框_帐户管理_管理", "帐户管理");
    back_home_button(accounts, "按钮_帐户管理_返回主页");
    auto& add = F().add<kit::SuperButton>("超级按钮_帐户管理_添加帐户", {680, 8, 130, 32}, &accounts);
    add.set_text("添加帐户");
    add.set_ground(shift_colour(kit::theme().accent, 10), 255, 6);
    add.on(0, [] { open_add_account_page(); });
    add.on(2, [] { F().set_pointer(kit::POINTER_HAND); });
    add.on(3, [] { F().set_pointer(kit::POINTER_DEFAULT); });
    auto& account_list = F().add<kit::GroupBox>("分组框_帐户管理_帐户列表", {40, 60, 880, 362}, &accounts);
    account_list.set_ground(rgb(20, 22, 28), 130, 8);
    add_label("标签_帐户管理_空列表", {0, 160, 880, 26}, &account_list, "还没有帐户，点击“添加帐户”添加一个",
              rgb(200, 205, 215), kCentreLook);

    auto& add_page = F().add<kit::GroupBox>("分组框_帐户管理_添加帐户", {0, 0, kWindowWidth, 432}, &tabs);
    page_title(add_page, "分组框_帐户管理_添加帐户_标题", "添加帐户");
    auto& add_back = F().add<kit::Button>("按钮_帐户管理_返回帐户管理", {820, 8, 110, 32}, &add_page);
    add_back.set_text("返回");
    add_back.set_style(kit::ButtonStyle::Light);
    add_back.on(0, [] {
        // Not while a login is being checked: its result comes back to this page.
        auto* methods = F().get<kit::TabControl>("选择夹_添加账户_显示列表");
        if (methods && methods->page() == kAddTabVerifying) return;
        switch_page(PAGE_ACCOUNTS);
    });
    const char* methods[] = {"标签_添加帐户_正版验证", "标签_添加帐户_离线验证", "标签_添加帐户_通行证",
                             "标签_添加帐户_外置验证"};
    const char* method_texts[] = {"正版验证", "离线登录", "统一通行证", "外置登录"};
    for (int i = 0; i < 4; ++i) {
        auto& l = add_label(methods[i], {60, 90 + i * 56, 160, 36}, &add_page, method_texts[i], rgb(255, 255, 255),
                            {kit::kFontLarge, false, kit::TextAlign::Left, false});
        l.set_alpha(155);
        l.on(2, [](kit::Control& sender, std::intptr_t, std::intptr_t) { set_label_hover(sender, 1); });
        l.on(3, [](kit::Control& sender, std::intptr_t, std::intptr_t) { set_label_hover(sender, 0); });
    }

    auto& settings = F().add<kit::GroupBox>("分组框_设置", {0, 0, kWindowWidth, 432}, &tabs);
    build_settings_page(settings);
}

void build_bottom_bar() {
    auto& bar = F().add<kit::GroupBox>("分组框_底层面板", {0, kWindowHeight - 100, kWindowWidth, 100});
    auto& ground = F().add<kit::PictureBox>("图片框_底层面板背景", {0, -(kWindowHeight - 100), kWindowWidth, kWindowHeight}, &bar);
    ground.set_pointer_transparent(true);
    auto& container = F().add<kit::GroupBox>("分组框_底层面板容器", {0, 0, kWindowWidth, 100}, &bar);
    container.set_ground(rgb(12, 14, 20), 120);
    container.on(3, [] { start_window_drag(); });

    auto& account = F().add<kit::SuperButton>("超级按钮_帐户选项_选择帐户", {20, 10, 220, 80}, &container);
    account.set_ground(rgb(255, 255, 255), 30, 8);
    add_label("标签_帐户选项_名称", {70, 18, 140, 24}, &account, "未选择帐户", rgb(255, 255, 255), kTitleLook)
        .set_pointer_transparent(true);
    add_label("标签_帐户选项_类型", {70, 46, 140, 20}, &account, "点击管理帐户", rgb(200, 205, 215))
        .set_pointer_transparent(true);
    auto& head = add_label("图片框_帐户选项_头像", {18, 21, 38, 38}, &account, "");
    head.set_ground(rgb(120, 126, 136), 255, 6);
    head.set_pointer_transparent(true);
    account.on(0, [] { switch_page(PAGE_ACCOUNTS); });

    auto& settings = F().add<kit::SuperButton>("按钮_设置", {250, 10, 80, 80}, &container);
    settings.set_ground(rgb(255, 255, 255), 30, 8);
    settings.set_text("设置");
    settings.on(0, [] { switch_page(PAGE_SETTINGS); });

    // Between the settings button and the launch bar: the logo, or the
    // download progress while a download runs.
    auto& middle = F().add<kit::TabControl>("选择夹_底部控制栏", {350, 10, 340, 80}, &container);
    auto& logo_page = F().add<kit::GroupBox>("分组框_底部控制栏_logo", {0, 0, 340, 80}, &middle);
    logo_page.on(3, [] { start_window_drag(); });
    auto& logo = F().add<kit::PictureBox>("图片框_程序_LOGO", {96, 18, 44, 44}, &logo_page);
    logo.set_image(logo_picture(44));
    logo.on(3, [] { start_window_drag(); });
    add_label("标签_底部控制栏_名称", {150, 16, 180, 28}, &logo_page, "Tavro", rgb(255, 255, 255), kTitleLook)
        .set_pointer_transparent(true);
    add_label("标签_底部控制栏_说明", {150, 42, 180, 20}, &logo_page, "我的世界启动器", rgb(200, 205, 215))
        .set_pointer_transparent(true);
    F().add<kit::GroupBox>("分组框_底部控制栏_进度内容", {0, 0, 340, 80}, &middle);
    middle.set_page(1);

    auto& choose = F().add<kit::SuperButton>("超级按钮_启动游戏_选择版本", {705, 10, 52, 80}, &container);
    choose.set_ground(shift_colour(kit::theme().accent, -70), 255, 8);
    choose.set_text("≡");
    choose.on(0, [] { open_version_panel(); });
    auto& launch = F().add<kit::SuperButton>("超级按钮_启动游戏", {759, 10, 181, 80}, &container);
    launch.set_ground(0, 0, 8);
    auto& launch_bg = add_label("标签_启动按钮_bg", {0, 0, 181, 80}, &launch, "");
    launch_bg.set_ground(shift_colour(kit::theme().accent, -50), 255, 8);
    launch_bg.set_pointer_transparent(true);
    add_label("标签_启动游戏_标题", {0, 17, 181, 26}, &launch, launch_title_text, rgb(255, 255, 255),
              {kit::kFontLarge, true, kit::TextAlign::Center, false})
        .set_pointer_transparent(true);
    add_label("标签_启动游戏_副标题", {0, 42, 181, 22}, &launch, "", rgb(235, 235, 240), kCentreLook)
        .set_pointer_transparent(true);
    launch.on(0, [] { launch_selected_version(); });
    account.on(5, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(1, point); });
    choose.on(5, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(2, point); });
    launch.on(5, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(3, point); });
}

void on_launch_text_timer() {
    auto& title = C<kit::Label>("标签_启动游戏_标题");
    auto& subtitle = C<kit::Label>("标签_启动游戏_副标题");
    launch_texts.title = {title.text(), title.alpha()};
    launch_texts.subtitle = {subtitle.text(), subtitle.alpha()};
    launch_texts.title_top = title.top();
    launch_texts.subtitle_top = subtitle.top();
    LaunchTexts before = launch_texts;
    step_launch_texts(launch_texts, launch_title_text, launch_subtitle_text);
    if (launch_texts.title.text != before.title.text) title.set_text(launch_texts.title.text);
    if (launch_texts.title.alpha != before.title.alpha) title.set_alpha(launch_texts.title.alpha);
    if (launch_texts.subtitle.text != before.subtitle.text) subtitle.set_text(launch_texts.subtitle.text);
    if (launch_texts.subtitle.alpha != before.subtitle.alpha) subtitle.set_alpha(launch_texts.subtitle.alpha);
    if (launch_texts.title_top != before.title_top) title.set_top(launch_texts.title_top);
    if (launch_texts.subtitle_top != before.subtitle_top) subtitle.set_top(launch_texts.subtitle_top);
}

// The backdrop goes wherever the window goes, now and once more after the
// move or restore that called it has finished (a window being restored
// still reads as minimised while it is told that it moved).
void follow_with_backdrop() {
    if (!backdrop_window) return;
    backdrop_window->follow(F());
    F().post([] {
        if (backdrop_window && main_window) backdrop_window->follow(F());
    });
}

void init_hover_labels() {
    for (int i = 0; i < 8; ++i) hover_labels[i] = {&F(), F().get<kit::Label>(kHoverLabelNames[i])};
}

void init_effects() {
    struct RippleLook {
        int number;
        const char* button;
        kit::Colour colour;
        double growth;
    };
    const RippleLook ripples[] = {{1, "超级按钮_帐户选项_选择帐户", rgb(255, 255, 255), 12},
                                  {2, "超级按钮_启动游戏_选择版本", rgb(255, 255, 255), 6},
                                  {3, "超级按钮_启动游戏", rgb(255, 255, 255), 12},
                                  {4, "超级按钮_版本选择_获取游戏", rgb(96, 96, 96), 12},
                                  {5, "超级按钮_版本选择_返回", rgb(255, 255, 255), 12}};
    for (const RippleLook& r : ripples) {
        kit::RippleEffect* ripple = kit::ripple_effect(r.number);
        kit::Control* button = F().find(r.button);
        if (!ripple || !button) continue;
        ripple->attach_to_control(*button, r.colour, r.growth, 80);
        ripple->start_timer();
    }
    // The spinners' pictures belong to the pages' contents; each is
    // attached once its page has made it.
    struct SpinnerLook {
        int number;
        const char* picture;
        double radius, dot;
        int dots;
    };
    const SpinnerLook spinners[] = {{1, "图片框_资源下载_加载转圈", 26, 3, 5},
                                    {2, "图片框_帐户管理_加载转圈", 26, 3, 5},
                                    {3, "图片框_添加账户_加载中", 30, 3.3, 6}};
    for (const SpinnerLook& sp : spinners) {
        kit::LoadingSpinner* spinner = kit::loading_spinner(sp.number);
        kit::Control* picture = F().find(sp.picture);
        if (spinner && picture) spinner->attach_to_control(*picture, sp.radius, 90, sp.dot, sp.dots, 0, rgb(255, 255, 255));
    }
}

void on_hover_timer() {
    for (const HoverLabel& entry : hover_labels) {
        auto* label = dynamic_cast<kit::Label*>(entry.control);
        if (!label) continue;
        auto& l = *label;
        int a = l.alpha();
        if (l.hover_flag() == 1 && a < 255) a = std::min(255, a + 20);
        if (l.hover_flag() == 0 && a > 155) a = std::max(155, a - 20);
        if (l.selected() && a != 255) a = 255;
        if (a != l.alpha()) l.set_alpha(a);
    }
}

void on_wheel(int distance) {
    int delta = distance > 0 ? 100 : -100;
    if (C<kit::GroupBox>("分组框_版本选择_板块").visible()) {
        version_list_offset += delta;
        scroll_version_list(version_list_offset);
        return;
    }
    if (current_page == PAGE_DOWNLOAD && download_list_scroller && C<kit::GroupBox>("分组框_下载_资源列表").shown()) {
        download_list_offset += delta;
        download_list_scroller(download_list_offset);
        return;
    }
    if (current_page == PAGE_ACCOUNTS && account_list_scroller && C<kit::GroupBox>("分组框_帐户管理_帐户列表").shown()) {
        account_list_offset += delta;
        account_list_scroller(account_list_offset);
        return;
    }
    if (current_page == PAGE_SETTINGS && C<kit::GroupBox>("分组框_设置_父列表").shown()) {
        settings_list_offset += delta;
        scroll_settings_list(settings_list_offset);
    }
}

// Both lists scroll by one rule: clamp to the content, tween the top.
void scroll_list(int32_t& offset, kit::Control& list, kit::Control& viewport, kit::ScrollBar& bar, int tween) {
    int lowest = viewport.height() - list.height();
    if (!(offset - lowest > 1e-7)) offset = lowest;
    if (offset >= 0) offset = 0;
    bar.set_position(-offset);
    kit::ValueTween* t = kit::value_tween(tween);
    if (!t) {
        list.set_top(offset);
        return;
    }
    t->reset_progress();
    kit::Control* target = &list;
    t->start_tween(kit::EASE_CUBIC_OUT, [target](double v) { target->set_top(static_cast<int>(v)); }, {}, 10, 300);
    t->set_from(list.top());
    t->set_to(offset);
}

}  // namespace


// The public routines of the window ----------------------------------------

HoverLabelTable hover_labels{};
int32_t download_list_offset = 0;
int32_t account_list_offset = 0;
std::function<void(int32_t)> download_list_scroller;
std::function<void(int32_t)> account_list_scroller;
std::string news_page_address = "https://github.com/tavro-launcher/tavro/discussions";
std::function<void(const std::string&)> open_web_page = [](const std::string& address) { util::shell_open(address); };

const char* const kHoverLabelNames[8] = {"标签_下载_分类_正式版", "标签_下载_分类_快照版", "标签_下载_分类_测试版",
                                         "标签_下载_分类_远古版", "标签_添加帐户_正版验证", "标签_添加帐户_离线验证",
                                         "标签_添加帐户_通行证",  "标签_添加帐户_外置验证"};

void start_window_drag() {
    // The system moves the window with the pointer as if its caption were
    // held. The pointer's place goes along: some systems take the move's
    // starting point from it rather than from the pointer itself.
    POINT at{};
    GetCursorPos(&at);
    ReleaseCapture();
    SendMessageW(F().handle(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
    // The move has ended; some systems restack the window's owner on top of
    // it as the move ends: put the backdrop back under the window.
    if (backdrop_window) backdrop_window->follow(F());
}

void start_button_ripple(int number, std::intptr_t point) {
    if (kit::RippleEffect* ripple = kit::ripple_effect(number))
        ripple->start_ripple_at(kit::low_word(point), kit::high_word(point));
}

void set_label_hover(kit::Control& label, int32_t hover) {
    label.set_property(17, hover);
}

void open_version_panel() {
    refresh_version_list();
    show_version_panel(true);
}

void close_version_panel() { show_version_panel(false); }

void go_to_download_page() {
    if (version_panel_sliding) return;
    switch_page(PAGE_DOWNLOAD);
    show_version_panel(false);
}

void reset_add_account_page() {
    if (!main_window) return;
    const char* boxes[] = {"编辑框_添加帐户_正版登录_帐户名", "编辑框_添加帐户_正版登录_密码",
                           "编辑框_添加帐户_离线登录_游戏ID", "编辑框_添加帐户_统一_帐户名",
                           "编辑框_添加帐户_统一_密码",       "编辑框_添加帐户_统一_统一ID",
                           "编辑框_添加帐户_外置_帐户名",     "编辑框_添加帐户_外置_密码",
                           "编辑框_添加帐户_外置_验证地址"};
    for (const char* name : boxes)
        if (auto* box = F().get<kit::EditBox>(name)) box->set_text("");
    if (auto* methods = F().get<kit::TabControl>("选择夹_添加账户_显示列表")) methods->set_page(1);
    // The first method is the chosen one again.
    for (int i = 4; i < 8; ++i)
        if (auto* label = F().get<kit::Label>(kHoverLabelNames[i])) label->set_selected(i == 4);
    if (add_account_page_reset) add_account_page_reset();
}

std::function<void()> add_account_page_reset;

void open_add_account_page() {
    // A login checked for a launch still runs: its result goes to this page.
    if (program::validating_account) return;
    reset_add_account_page();
    switch_page(PAGE_ADD_ACCOUNT);
}

namespace {

// The start's wallpaper work (picking and reading the picture, the copies
// the home page and the bottom panel show at the levels the settings hold,
// and decoding them for the kit) runs on a worker while the window thread
// makes the window and its pages: nothing there touches the wallpaper
// until join().
class StartPictures {
public:
    void start() {
        const LauncherSettings s = read_settings(util::load_ini_file(settings_file_path()));
        auto work = [this, home = s.main_blur, page = s.page_blur] {
            load_random_wallpaper(kWindowWidth, kWindowHeight);
            apply_home_wallpaper_blur(home);
            apply_page_wallpaper_level(page);
            held_.push_back(kit::prepare_picture(home_wallpaper));
            held_.push_back(kit::prepare_picture(imaging::panel_wallpaper));
        };
        try {
            worker_ = std::thread(work);
        } catch (const std::system_error&) {
            work();  // no thread: the same work, here
        }
    }
    void join() {
        if (worker_.joinable()) worker_.join();
    }
    // The decoded pictures are let go once the picture boxes hold them.
    void release() { held_.clear(); }
    ~StartPictures() { join(); }

private:
    std::thread worker_;
    std::vector<kit::HeldPicture> held_;
};

}  // namespace

bool MainWindow::create(bool show) {
    main_window = this;
    StartPictures pictures;
    pictures.start();
    kit::FormOptions options;
    options.name = "MainWindow";
    options.title = "Tavro Launcher";
    options.place = {(GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2, kWindowWidth, kWindowHeight};
    options.background = rgb(24, 26, 32);
    options.visible = false;
    // Edit fields are dark so that the settings' white (valid) and red
    // (invalid) texts read well on them.
    kit::theme().field = rgb(46, 50, 60);
    if (!form.create(options)) return false;
    list_images = new kit::ImageGroup();
    version_icon = list_images->add(icon_picture(0));

    F().add<kit::PictureBox>("图片框_背景壁纸", {0, 0, kWindowWidth, kWindowHeight});
    // The cross-fade mask lies over the wallpaper and under the pages.
    auto& mask = F().add<kit::PictureBox>("图片框_背景壁纸_过渡遮罩", {0, 0, kWindowWidth, kWindowHeight});
    mask.set_visible(false);
    mask.set_pointer_transparent(true);
    auto& tabs = F().add<kit::TabControl>("选择夹_组件容器", {0, 44, kWindowWidth, 432});
    build_pages(tabs);
    build_bottom_bar();

    auto& top = F().add<kit::GroupBox>("分组框_标题栏", {0, 0, kWindowWidth, 44});
    top.on(3, [] { start_window_drag(); });
    add_label("标签_程序_名称", {20, 12, 300, 22}, &top, "Tavro Launcher", rgb(255, 255, 255), kTitleLook)
        .on(4, [] { start_window_drag(); });
    auto& minimise = add_label("按钮_最小化", {868, 6, 40, 32}, &top, "—", rgb(230, 230, 235),
                               {kit::kFontLarge, false, kit::TextAlign::Center, false});
    minimise.on(0, [] { F().set_state(kit::STATE_MINIMISED); });
    auto& close = add_label("标签_关闭", {910, 6, 40, 32}, &top, "×", rgb(230, 230, 235),
                            {kit::kFontLarge, false, kit::TextAlign::Center, false});
    close.on(0, [] { close_launcher(); });
    build_version_panel();
    build_download_page(form);
    build_accounts_page(form);
    build_add_account_page(form);
    build_update_offer(form);

    set_message_box_owner(&form);
    program::ui_calls.show_message_box = [](const std::string& t, const std::string& c, const std::string& ok,
                                            const std::string& cancel) { return show_message_box(t, c, ok, cancel); };
    program::ui_calls.switch_page = [](int32_t page) { switch_page(page); };
    program::ui_calls.refresh_version_list = [] { refresh_version_list(); };
    imaging::set_page_wallpaper_presenter(present_page_wallpapers);

    form.on_wheel = [](int d) { on_wheel(d); };
    form.on_moved = [] { follow_with_backdrop(); };
    form.on_activated = [] { follow_with_backdrop(); };
    form.on_close_request = [] {
        // Alt+F4 or the system: keep the player's settings, then close.
        save_settings();
        return true;
    };
    form.on_end_session = [] { save_settings(); };
    form.on_destroyed = [] {
        if (backdrop_window) backdrop_window->form.destroy();
        PostQuitMessage(0);
    };

    pictures.join();
    current_page = PAGE_HOME;
    tabs.set_page(PAGE_HOME);
    init_hover_labels();
    init_effects();
    refresh_version_list();
    // The first frame already reads what the folder offers (下载游戏 on an
    // empty one): the fade between texts is for changes the player makes.
    {
        auto& title = C<kit::Label>("标签_启动游戏_标题");
        auto& subtitle = C<kit::Label>("标签_启动游戏_副标题");
        int32_t title_top = launch_subtitle_text.empty() ? 27 : 17;
        title.set_text(launch_title_text);
        title.set_alpha(255);
        title.set_top(title_top);
        subtitle.set_text(launch_subtitle_text);
        subtitle.set_alpha(255);
        subtitle.set_top(title_top + 25);
    }
    settings_list_offset = 0;
    {
        auto& viewport = C<kit::GroupBox>("分组框_设置_父列表");
        auto& list = C<kit::GroupBox>("分组框_设置_子列表");
        auto& bar = C<kit::ScrollBar>("图标列表框_设置_滚动条");
        bar.set_range(0, std::max(0, list.height() - viewport.height()));
        bar.set_position(0);
        bar.set_enabled(list.height() >= viewport.height());
    }
    load_settings();
    C<kit::PictureBox>("图片框_背景壁纸").set_image(home_wallpaper);
    form.set_timer(5, [] { on_launch_text_timer(); });
    form.set_timer(20, [] { on_hover_timer(); });
    if (show) {
        // The backdrop shows first, so that the window, shown after it,
        // comes up above it.
        static BackdropWindow backdrop;
        if (!backdrop.form.exists() && backdrop.create(form.place(), home_wallpaper)) backdrop_window = &backdrop;
    }
    form.show(show);
    if (backdrop_window) backdrop_window->follow(form);
    pictures.release();
    return true;
}

void switch_page(int32_t page) {
    if (!main_window || page < PAGE_HOME || page > PAGE_SETTINGS) return;
    auto& mask = C<kit::PictureBox>("图片框_背景壁纸_过渡遮罩");
    auto& tabs = C<kit::TabControl>("选择夹_组件容器");
    if (mask.visible()) {
        // A fade is running: the last page asked for follows it.
        pending_page = page;
        return;
    }
    if (tabs.page() == page) return;
    int32_t shown = tabs.page();
    current_page = page;
    show_wallpaper_of(mask, shown);
    mask.set_alpha(255);
    mask.set_visible(true);
    show_wallpaper_of(C<kit::PictureBox>("图片框_背景壁纸"), page);
    C<kit::GroupBox>("分组框_底层面板").set_visible(page != PAGE_ADD_ACCOUNT);
    if (launch::launcher_toolkit) launch::launcher_toolkit->trim_working_set();
    tabs.set_page(page);
    kit::RangeTween* fade = kit::range_tween(1);
    if (!fade || !fade->start_tween(255, 0, kit::EASE_CUBIC_OUT,
                                    [](double v) { C<kit::PictureBox>("图片框_背景壁纸_过渡遮罩").set_alpha(static_cast<int>(v)); },
                                    [] { end_page_fade(); }, 10, 200))
        end_page_fade();
}

void set_launch_button_texts(const std::string& title, const std::string& subtitle) {
    launch_title_text = title;
    launch_subtitle_text = subtitle;
}

void refresh_version_list() {
    if (!main_window) return;
    if (fill_version_list()) {
        auto& list = C<kit::IconList>("图标列表框_版本选择_列表");
        std::vector<std::string> names;
        for (int r = 1; r <= list.row_count(); ++r) names.push_back(list.text(r, 2));
        int row = row_to_select(names, read_last_select(settings_file_path()));
        select_version(row + 1, -1);
    } else if (!program::game_running && !program::game_launching) {
        C<kit::IconList>("图标列表框_版本选择_列表").clear();
        layout_version_list();
        set_launch_button_texts("下载游戏", "");
        program::selected_version.clear();
    }
}

void select_version(int32_t row, int32_t origin) {
    if (version_panel_sliding || !main_window) return;
    auto& list = C<kit::IconList>("图标列表框_版本选择_列表");
    if (row < 1 || row > list.row_count()) return;
    if (!program::game_running && !program::game_launching) {
        program::selected_version = list.text(row, 2);
        set_launch_button_texts("启动游戏", program::selected_version);
        write_last_select(settings_file_path(), program::selected_version);
        list.select_row(row);
    }
    if (origin == -1) list.select_row(row);
    else show_version_panel(false);
}

void delete_version_row(int32_t row) {
    auto& list = C<kit::IconList>("图标列表框_版本选择_列表");
    if (row < 1 || row > list.row_count()) return;
    std::string name = list.text(row, 2);
    bool selected = list.selected_row() == row;
    if (version_in_use(name)) {
        show_message_box("无法删除", "游戏正在使用版本 " + name + "，请在游戏结束后再删除。", "确定");
        return;
    }
    if (show_message_box("是否删除版本 " + name, delete_question_content(versions_inheriting_from(name)), "删除",
                         "取消") != 1)
        return;
    if (delete_installed_version(name) != VERSION_DELETED) {
        show_message_box("删除失败", "版本 " + name + " 没有完全删除，可能有文件正被其他程序使用。", "确定");
        return;
    }
    list.delete_row(row);
    layout_version_list();
    scroll_version_list(version_list_offset);
    if (selected) {
        if (list.row_count() == 0) refresh_version_list();
        else select_version(1, -1);
    }
}

void show_version_panel(bool open) {
    if (version_panel_sliding || !main_window) return;
    version_panel_sliding = true;
    auto& panel = C<kit::GroupBox>("分组框_版本选择_板块");
    auto& box = C<kit::GroupBox>("分组框_版本选择_容器");
    int from = open ? panel.width() : panel.width() - box.width();
    int to = open ? panel.width() - box.width() : panel.width();
    if (open) {
        panel.set_alpha(255);
        panel.set_visible(true);
    } else {
        panel.set_alpha(0);
    }
    auto end = [] {
        version_panel_sliding = false;
        auto& p = C<kit::GroupBox>("分组框_版本选择_板块");
        if (p.alpha() == 0) {
            p.set_visible(false);
            p.set_alpha(255);
        }
    };
    kit::RangeTween* slide = kit::range_tween(20);
    if (!slide || !slide->start_tween(from, to, kit::EASE_QUART_OUT,
                                      [](double v) { C<kit::GroupBox>("分组框_版本选择_容器").set_left(static_cast<int>(v)); },
                                      end, 10, 200)) {
        box.set_left(to);
        end();
    }
}

void scroll_settings_list(int32_t offset) {
    settings_list_offset = offset;
    scroll_list(settings_list_offset, C<kit::GroupBox>("分组框_设置_子列表"), C<kit::GroupBox>("分组框_设置_父列表"),
                C<kit::ScrollBar>("图标列表框_设置_滚动条"), 104);
}

void scroll_version_list(int32_t offset) {
    version_list_offset = offset;
    scroll_list(version_list_offset, C<kit::IconList>("图标列表框_版本选择_列表"),
                C<kit::GroupBox>("分组框_版本选择_父列表"), C<kit::ScrollBar>("滚动条_版本选择_列表"), 103);
}

void apply_accent_colour(uint32_t c) {
    if (!main_window) return;
    kit::theme().accent = c;
    C<kit::Label>("标签_启动按钮_bg").set_ground(shift_colour(c, -50), 255, 8);
    C<kit::Label>("标签_下载_指引1_焦点").set_ground(shift_colour(c, 50), 255);
    C<kit::SuperButton>("超级按钮_帐户管理_添加帐户").set_ground(shift_colour(c, 10), 255, 6);
    C<kit::Label>("标签_版本选择_bg").set_ground(c, 255);
    C<kit::SuperButton>("超级按钮_启动游戏_选择版本").set_ground(shift_colour(c, -70), 255, 8);
    C<kit::SuperButton>("超级按钮_版本选择_获取游戏").set_ground(c, 255, 6);
    F().invalidate_all();
}

LauncherSettings settings_from_controls() {
    LauncherSettings s;
    s.java_path = C<kit::EditBox>("编辑框_设置_java路径").text();
    s.java_mem = C<kit::EditBox>("编辑框_设置_启动运行内存").text();
    s.java_mem_auto = C<kit::CheckBox>("选择框_设置_启动运行内存_自动分配").checked();
    s.version_alone = C<kit::CheckBox>("选择框_设置_启用版本隔离").checked();
    s.show_game_log = C<kit::CheckBox>("选择框_设置_显示游戏日志").checked();
    s.defect_uncheck = C<kit::CheckBox>("选择框_设置_忽略游戏完整性").checked();
    s.natives_unzip = C<kit::CheckBox>("选择框_设置_启动natives解压").checked();
    s.json_fix = C<kit::CheckBox>("选择框_设置_进行json修复").checked();
    s.before_instruct = C<kit::EditBox>("编辑框_设置_前置参数").text();
    s.after_instruct = C<kit::EditBox>("编辑框_设置_后置参数").text();
    s.jvm_instruct = C<kit::EditBox>("编辑框_设置_jvm参数").text();
    s.server_auto_join = C<kit::CheckBox>("选择框_设置_自动进服").checked();
    s.server_auto_join_ipport = C<kit::EditBox>("编辑框_设置_自动进服").text();
    s.window_width = C<kit::EditBox>("编辑框_设置_游戏窗口宽度").text();
    s.window_height = C<kit::EditBox>("编辑框_设置_游戏窗口高度").text();
    s.download_thread = C<kit::Slider>("滑块条_设置_下载最大线程数").position();
    s.download_radio = C<kit::RadioBox>("单选框_设置_下载源_mix").checked()     ? RADIO_MIX
                       : C<kit::RadioBox>("单选框_设置_下载源_官方").checked()  ? RADIO_OFFICIAL
                       : C<kit::RadioBox>("单选框_设置_下载源_bmcl").checked()  ? RADIO_BMCLAPI
                                                                                 : RADIO_MCBBS;
    s.main_blur = C<kit::Slider>("滑块条_设置_主页壁纸模糊度").position();
    s.page_blur = C<kit::Slider>("滑块条_设置_操作页壁纸模糊度").position();
    s.color_auto = !C<kit::RadioBox>("单选框_设置_色彩_自定义色彩").checked();
    s.color = C<kit::Label>("标签_设置_外观色彩_示例").colour();
    s.mcbbs_news = C<kit::CheckBox>("选择框_设置_推送_mcbbs开启").checked();
    s.update_notice = C<kit::CheckBox>("选择框_设置_接收更新").checked();
    s.launch_down = C<kit::RadioBox>("单选框_设置_启动完成_关闭").checked()    ? AFTER_CLOSE
                    : C<kit::RadioBox>("单选框_设置_启动完成_不操作").checked() ? AFTER_NOTHING
                                                                              : AFTER_MINIMISE;
    return s;
}

SettingsValidity settings_validity() {
    LauncherSettings s = settings_from_controls();
    SettingsValidity v;
    v.java_path = is_valid_java_path(s.java_path);
    v.java_mem = is_valid_memory(s.java_mem);
    v.window_width = is_valid_window_size(s.window_width, GetSystemMetrics(SM_CXSCREEN));
    v.window_height = is_valid_window_size(s.window_height, GetSystemMetrics(SM_CYSCREEN));
    return v;
}

void load_settings() {
    LauncherSettings s = read_settings(util::load_ini_file(settings_file_path()));
    auto& java = C<kit::EditBox>("编辑框_设置_java路径");
    const bool search = s.java_path.empty();
    java.set_text(s.java_path);
    validate_java_path_field();
    auto& mem = C<kit::EditBox>("编辑框_设置_启动运行内存");
    if (search) start_java_search(s.java_mem.empty());
    if (s.java_mem.empty() && search) {
        s.java_mem = kInterimMemoryText;
    } else if (s.java_mem.empty()) {
        bool found = !s.java_path.empty() && util::file_exists(s.java_path);
        int32_t heap = 0;
        if (found && launch::launcher_toolkit) {
            launch::MemoryFigures figures{};
            heap = launch::launcher_toolkit->recommend_heap_size(
                launch::launcher_toolkit->java_architecture(s.java_path), figures);
        }
        s.java_mem = memory_text_for_heap(heap, found);
    }
    mem.set_text(s.java_mem);
    validate_memory_field();
    C<kit::CheckBox>("选择框_设置_启动运行内存_自动分配").set_checked(s.java_mem_auto);
    C<kit::CheckBox>("选择框_设置_启用版本隔离").set_checked(s.version_alone);
    C<kit::CheckBox>("选择框_设置_显示游戏日志").set_checked(s.show_game_log);
    C<kit::CheckBox>("选择框_设置_忽略游戏完整性").set_checked(s.defect_uncheck);
    C<kit::CheckBox>("选择框_设置_启动natives解压").set_checked(s.natives_unzip);
    C<kit::CheckBox>("选择框_设置_进行json修复").set_checked(s.json_fix);
    if (!s.before_instruct.empty()) C<kit::EditBox>("编辑框_设置_前置参数").set_text(s.before_instruct);
    if (!s.after_instruct.empty()) C<kit::EditBox>("编辑框_设置_后置参数").set_text(s.after_instruct);
    if (!s.jvm_instruct.empty()) C<kit::EditBox>("编辑框_设置_jvm参数").set_text(s.jvm_instruct);
    C<kit::CheckBox>("选择框_设置_自动进服").set_checked(s.server_auto_join);
    if (!s.server_auto_join_ipport.empty()) C<kit::EditBox>("编辑框_设置_自动进服").set_text(s.server_auto_join_ipport);
    C<kit::EditBox>("编辑框_设置_游戏窗口宽度").set_text(s.window_width);
    validate_width_field();
    C<kit::EditBox>("编辑框_设置_游戏窗口高度").set_text(s.window_height);
    validate_height_field();
    C<kit::Slider>("滑块条_设置_下载最大线程数").set_position(s.download_thread);
    show_thread_count();
    const char* radios[] = {"单选框_设置_下载源_mix", "单选框_设置_下载源_官方", "单选框_设置_下载源_bmcl",
                            "单选框_设置_下载源_mcbbs"};
    C<kit::RadioBox>(radios[s.download_radio]).set_checked(true);
    set_download_source(download_source_of_radio(s.download_radio));
    C<kit::Slider>("滑块条_设置_主页壁纸模糊度").set_position(s.main_blur);
    show_slider_value("滑块条_设置_主页壁纸模糊度", "标签_设置_主页壁纸模糊度");
    apply_home_wallpaper_blur(s.main_blur);
    C<kit::Slider>("滑块条_设置_操作页壁纸模糊度").set_position(s.page_blur);
    show_slider_value("滑块条_设置_操作页壁纸模糊度", "标签_设置_操作页壁纸模糊度");
    apply_page_blur(s.page_blur);
    C<kit::RadioBox>(s.color_auto ? "单选框_设置_色彩_色彩跟随背景" : "单选框_设置_色彩_自定义色彩").set_checked(true);
    auto& sample = C<kit::Label>("标签_设置_外观色彩_示例");
    sample.set_colour(s.color);
    sample.set_text(colour_text(s.color));
    apply_accent_colour(s.color_auto ? wallpaper_average_colour : s.color);
    C<kit::CheckBox>("选择框_设置_推送_mcbbs开启").set_checked(s.mcbbs_news);
    apply_news_switch();
    C<kit::CheckBox>("选择框_设置_接收更新").set_checked(s.update_notice);
    const char* after[] = {"单选框_设置_启动完成_最小化", "单选框_设置_启动完成_关闭", "单选框_设置_启动完成_不操作"};
    C<kit::RadioBox>(after[s.launch_down]).set_checked(true);
}

bool save_settings() {
    if (!main_window || !main_window->form.exists()) return false;
    SettingsValidity valid = settings_validity();
    // The interim figure only holds the search's place: stored, it would
    // stand for the player's choice at every later start.
    if (memory_follows_java_search && C<kit::EditBox>("编辑框_设置_启动运行内存").text() == kInterimMemoryText)
        valid.java_mem = false;
    return save_settings_file(settings_file_path(), settings_from_controls(), valid);
}

std::function<int32_t(std::vector<std::string>&)> java_path_finder = [](std::vector<std::string>& paths) {
    return launch::find_java_paths(paths);
};

void wait_for_java_search() {
    // A search still waiting for the window's first frame is not started.
    if (java_search_waiting && main_window && main_window->form.exists()) main_window->form.kill_timer(java_search_timer);
    java_search_waiting = false;
    // Joined for as long as it takes: asked to stop, the search ends its
    // command at once, and the toolkit it uses goes next.
    if (java_search_thread != nullptr) util::terminate_thread(java_search_thread, -1);
}

void close_launcher() {
    if (online::accounts) save_accounts_on_close(program::data_folder + "\\account.json", *online::accounts);
    save_settings();
    if (backdrop_window) backdrop_window->hide();
    if (main_window) main_window->form.destroy();
}

}  // namespace ui
