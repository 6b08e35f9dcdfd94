/*
 * Builds the settings page as one tall scrolling list of sections and keeps it in step with the
 * settings file. build creates every control and must come first, since the other methods
 * dereference the pointers it sets. load_settings then fills the controls from the file and may
 * start the Java search, whose result apply_java_search lays over empty boxes on the window
 * thread. from_controls reads everything back; save_settings and check_launch_settings judge it
 * through the same validity tests that turn the boxes red or white. wait_for_java_search joins the
 * worker before the toolkit it uses goes.
 */
#include "ui/pages/settings_page.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>

#include "core/util/files.h"
#include "kit/kit.h"
#include "launch/java_discovery.h"
#include "launch/launch_globals.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/game_file_catalog.h"
#include "program/state.h"
#include "ui/pages/page_parts.h"
#include "ui/shell.h"
#include "ui/wallpaper.h"

namespace ui {

namespace {

using kit::rgb;

// The memory box shows this figure while the Java search runs. apply_java_search replaces it only
// while it is unchanged, and save_settings refuses to store it.
const char* const kInterimMemoryText = "1024";

// check_launch_settings reads this colour back and refuses any box whose text is not white.
kit::Colour valid_colour(bool valid) { return valid ? rgb(255, 255, 255) : rgb(255, 50, 50); }

void set_download_source(int32_t n) {
    // Without a catalogue yet, the choice is simply not passed on.
    if (program::game_file_catalog) program::game_file_catalog->set_source(n);
}

}  // namespace

void SettingsPage::build(kit::TabControl& pages) {
    // As with the file chooser, a finder set before build is kept.
    if (!java_path_finder)
        java_path_finder = [](std::vector<std::string>& paths) { return launch::find_java_paths(paths); };
    kit::Form& form = shell_.form();
    auto& page = add_page_frame(form, "分组框_设置", pages);
    page_title(shell_, page, "分组框_设置_标题", "设置");
    auto& back = form.add<kit::Button>("按钮_设置_返回主页", {820, 8, 110, 32}, &page);
    back.set_text("返回主页");
    // The page is left even when the save fails; the message only tells the player.
    back.on(0, [this] {
        if (!save_settings())
            shell_.message_box("设置未保存", "无法写入设置文件 Tavro.ini，请检查数据文件夹是否可写。", "确定");
        shell_.switch_page(PAGE_HOME);
    });

    viewport_ = &form.add<kit::GroupBox>("分组框_设置_父列表", {30, 56, 880, 360}, &page);
    viewport_->set_ground(rgb(20, 22, 28), 150, 8);
    auto& list = form.add<kit::GroupBox>("分组框_设置_子列表", {0, 0, 880, 780}, viewport_);
    list_ = &list;
    bar_ = &form.add<kit::ScrollBar>("图标列表框_设置_滚动条", {916, 56, 10, 360}, &page);
    // The bar is ignored while the page is hidden; its position is the list offset negated.
    bar_->on(0, [this] {
        if (!viewport_->shown()) return;
        settings_list_offset_ = -bar_->position();
        scroll_settings_list(settings_list_offset_);
    });

    const kit::Colour head = rgb(140, 190, 255);
    // y is the top of the next row. The helpers place their controls at y and the calls below move
    // it on, so the page's layout follows the order of these calls.
    int y = 16;
    auto label = [&](const char* name, kit::Place place, const std::string& text,
                     kit::Colour colour = rgb(255, 255, 255)) -> kit::Label& {
        return add_label(form, name, place, &list, text, colour);
    };
    auto section = [&](const char* name, const char* text) {
        add_label(form, name, {24, y, 400, 24}, &list, text, head, kTitleLook);
        y += 34;
    };
    // edit sets its caption 6 px below the box's top and moves y down a 40 px row, so a control on
    // the same row uses y - 40, as the Java buttons do.
    auto edit = [&](const char* label_name, const char* caption, const char* name, int width) -> kit::EditBox& {
        label(label_name, {24, y + 6, 150, 22}, caption);
        auto& e = form.add<kit::EditBox>(name, {180, y, width, 30}, &list);
        y += 40;
        return e;
    };
    auto check = [&](const char* name, const char* text, int x) -> kit::CheckBox& {
        auto& c = form.add<kit::CheckBox>(name, {x, y, 260, 26}, &list);
        c.set_text(text);
        return c;
    };

    section("标签_设置_启动设置", "启动设置");
    java_path_ = &edit("标签_设置_java路径", "Java 路径", "编辑框_设置_java路径", 480);
    // load_settings replaces this text with the file's path, even an empty one.
    java_path_->set_text("D:\\JAVA\\bin\\javaw.exe");
    java_path_->on(0, [this] { validate_java_path_field(); });
    auto& choose = form.add<kit::Button>("按钮_设置_java路径_选择", {670, y - 40, 80, 30}, &list);
    choose.set_text("浏览");
    choose.set_style(kit::ButtonStyle::Light);
    if (!java_file_chooser) {
        java_file_chooser = [this](std::wstring& chosen) {
            wchar_t file[MAX_PATH] = L"";
            OPENFILENAMEW ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = shell_.form().handle();
            ofn.lpstrFilter = L"javaw\0javaw.exe\0";
            ofn.lpstrFile = file;
            ofn.nMaxFile = MAX_PATH;
            ofn.lpstrInitialDir = L"C:\\";
            ofn.lpstrTitle = L"\x8BF7\x9009\x62E9 javaw.exe \x6240\x5728\x4F4D\x7F6E";  // 请选择 javaw.exe 所在位置
            ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
            // A cancel or a failure of the dialog gives false, and the box keeps its text.
            if (!GetOpenFileNameW(&ofn)) return false;
            chosen = file;
            return true;
        };
    }
    choose.on(0, [this] {
        std::wstring chosen;
        // The path goes through take_chosen_java, which refuses one that the code page cannot
        // hold.
        if (java_file_chooser && java_file_chooser(chosen)) take_chosen_java(chosen);
    });
    auto& autofill = form.add<kit::Button>("按钮_设置_java路径_自动填入", {758, y - 40, 90, 30}, &list);
    autofill.set_text("自动填入");
    autofill.set_style(kit::ButtonStyle::Light);
    autofill.on(0, [this] {
        launch::JavaPathField field;
        field.read = [this] { return java_path_->text(); };
        field.write = [this](const std::string& text) {
            java_path_->set_text(text);
            validate_java_path_field();
        };
        field.refused = [this](const std::vector<std::string>& shown) {
            shell_.message_box(kUnheldJavaTitle, unheld_java_text(shown, false), "知道了");
        };
        // cycle_java_path reaches the box only through these three callbacks; write also
        // revalidates the box.
        launch::cycle_java_path(field);
    });
    memory_ = &edit("标签_设置_启动运行内存", "最大内存 (MB)", "编辑框_设置_启动运行内存", 160);
    memory_->set_text("4096");
    memory_->on(0, [this] { validate_memory_field(); });
    // y steps back onto the memory row, so the automatic box sits beside it; the next line moves
    // on again.
    y -= 40;
    memory_auto_ = &check("选择框_设置_启动运行内存_自动分配", "自动分配内存", 360);
    y += 40;
    // check does not move y, so these three boxes share a row at x 24, 300 and 580, and the y +=
    // after them starts the next row.
    isolation_ = &check("选择框_设置_启用版本隔离", "版本隔离", 24);
    show_game_log_ = &check("选择框_设置_显示游戏日志", "显示游戏日志", 300);
    skip_integrity_ = &check("选择框_设置_忽略游戏完整性", "跳过完整性检查", 580);
    y += 34;
    natives_unzip_ = &check("选择框_设置_启动natives解压", "启动时解压 Natives", 24);
    json_fix_ = &check("选择框_设置_进行json修复", "修复版本 JSON", 300);
    y += 44;

    section("标签_设置_游戏设置", "游戏设置");
    jvm_arguments_ = &edit("标签_设置_jvm参数", "JVM 参数", "编辑框_设置_jvm参数", 560);
    arguments_before_ = &edit("标签_设置_前置参数", "前置参数", "编辑框_设置_前置参数", 560);
    arguments_after_ = &edit("标签_设置_后置参数", "后置参数", "编辑框_设置_后置参数", 560);
    auto_join_ = &check("选择框_设置_自动进服", "自动进入服务器", 24);
    server_ = &form.add<kit::EditBox>("编辑框_设置_自动进服", {300, y, 440, 30}, &list);
    server_->set_placeholder("地址:端口");
    y += 40;
    window_width_ = &edit("标签_设置_游戏窗口宽度", "窗口宽度", "编辑框_设置_游戏窗口宽度", 120);
    window_width_->on(0, [this] { validate_width_field(); });
    y -= 40;
    label("标签_设置_游戏窗口高度", {330, y + 6, 80, 22}, "窗口高度");
    window_height_ = &form.add<kit::EditBox>("编辑框_设置_游戏窗口高度", {420, y, 120, 30}, &list);
    window_height_->on(0, [this] { validate_height_field(); });
    y += 50;

    section("标签_设置_下载设置", "下载设置");
    label("标签_设置_下载设置_线程标题", {24, y + 2, 150, 22}, "最大线程数");
    threads_ = &form.add<kit::Slider>("滑块条_设置_下载最大线程数", {180, y, 400, 26}, &list);
    // The slider runs from 1 to 64; show_thread_count shifts the fill by one to match.
    threads_->set_range(1, 64);
    thread_count_ = &label("标签_设置_下载设置_线程数", {600, y + 2, 60, 22}, "16");
    threads_->on(0, [this] { show_thread_count(); });
    y += 40;
    const char* radios[] = {"单选框_设置_下载源_mix", "单选框_设置_下载源_官方", "单选框_设置_下载源_bmcl",
                            "单选框_设置_下载源_mcbbs"};
    const char* radio_texts[] = {"混合源", "官方源", "BMCLAPI", "MCBBS"};
    const int32_t choices[] = {RADIO_MIX, RADIO_OFFICIAL, RADIO_BMCLAPI, RADIO_MCBBS};
    for (int i = 0; i < 4; ++i) {
        auto& r = form.add<kit::RadioBox>(radios[i], {24 + i * 150, y, 140, 26}, &list);
        r.set_group(1);
        r.set_text(radio_texts[i]);
        int32_t n = download_source_of_radio(choices[i]);
        // n is captured by value, so each radio's click passes its own source number.
        r.on(0, [n] { set_download_source(n); });
        // Each radio's slot in sources_ is its RADIO_ constant, not i, so from_controls and
        // load_settings index by those constants whatever the row's order.
        sources_[static_cast<size_t>(choices[i])] = &r;
    }
    y += 50;

    section("标签_设置_外观设置", "个性化");
    label("标签_设置_主页模糊标题", {24, y + 2, 150, 22}, "主页壁纸模糊度");
    home_blur_ = &form.add<kit::Slider>("滑块条_设置_主页壁纸模糊度", {180, y, 400, 26}, &list);
    // Both blur sliders run from 0 to 254.
    home_blur_->set_range(0, 254);
    home_blur_value_ = &label("标签_设置_主页壁纸模糊度", {600, y + 2, 60, 22}, "10");
    // Every step of a drag shows the level; the blur waits for the thumb
    // to be let go.
    home_blur_->on(0, [this] { show_slider_value(*home_blur_, *home_blur_value_); });
    home_blur_->on(5, [this] { on_home_blur_slider_changed(); });
    y += 40;
    label("标签_设置_页面模糊标题", {24, y + 2, 150, 22}, "页面壁纸模糊度");
    page_blur_ = &form.add<kit::Slider>("滑块条_设置_操作页壁纸模糊度", {180, y, 400, 26}, &list);
    page_blur_->set_range(0, 254);
    page_blur_value_ = &label("标签_设置_操作页壁纸模糊度", {600, y + 2, 60, 22}, "40");
    page_blur_->on(0, [this] { show_slider_value(*page_blur_, *page_blur_value_); });
    page_blur_->on(5, [this] { on_page_blur_slider_changed(); });
    y += 40;
    colour_follows_ = &form.add<kit::RadioBox>("单选框_设置_色彩_色彩跟随背景", {24, y, 160, 26}, &list);
    colour_follows_->set_group(2);
    colour_follows_->set_text("色彩跟随壁纸");
    // Following the wallpaper passes wallpaper_average_colour as it stands at the moment of the
    // click.
    colour_follows_->on(0, [this] { effects_.accent_colour_changed(wallpaper_average_colour); });
    colour_custom_ = &form.add<kit::RadioBox>("单选框_设置_色彩_自定义色彩", {200, y, 140, 26}, &list);
    colour_custom_->set_group(2);
    colour_custom_->set_text("自定义色彩");
    // Switching back to custom reuses the sample's colour, so the last picked colour returns.
    colour_custom_->on(0, [this] { effects_.accent_colour_changed(colour_sample_->colour()); });
    colour_sample_ = &label("标签_设置_外观色彩_示例", {350, y + 2, 190, 22}, colour_text(rgb(238, 92, 92)),
                            rgb(238, 92, 92));
    colour_sample_->set_colour_chip(true);
    colour_sample_->set_look(kCentreLook);
    auto& pick = form.add<kit::Button>("按钮_设置_色彩_设置颜色", {550, y - 2, 100, 30}, &list);
    pick.set_text("设置颜色");
    pick.set_style(kit::ButtonStyle::Light);
    pick.on(0, [this] {
        COLORREF custom_colours[16] = {};
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = shell_.form().handle();
        cc.lpCustColors = custom_colours;
        // The player starts from the accent in use, not from black.
        cc.rgbResult = kit::theme().accent;
        cc.Flags = CC_FULLOPEN | CC_RGBINIT;
        if (!ChooseColorW(&cc)) return;
        colour_sample_->set_colour(cc.rgbResult);
        colour_sample_->set_text(colour_text(cc.rgbResult));
        // While the wallpaper radio is selected, a pick only updates the sample and takes effect
        // when custom is chosen.
        if (colour_custom_->checked()) effects_.accent_colour_changed(cc.rgbResult);
    });
    auto& folder = form.add<kit::Button>("按钮_设置_打开壁纸文件夹", {660, y - 2, 130, 30}, &list);
    folder.set_text("打开壁纸文件夹");
    folder.set_style(kit::ButtonStyle::Light);
    folder.on(0, [] { util::shell_open(program::data_folder + "\\backgroundImage"); });
    y += 50;

    section("标签_设置_其他设置", "其他");
    news_ = &check("选择框_设置_推送_mcbbs开启", "显示主页资讯", 24);
    news_->on(0, [this] { effects_.apply_news_switch(news_->checked()); });
    update_notice_ = &check("选择框_设置_接收更新", "接收更新提醒", 300);
    y += 36;
    label("标签_设置_启动完成标题", {24, y + 2, 150, 22}, "游戏启动后");
    const char* after[] = {"单选框_设置_启动完成_最小化", "单选框_设置_启动完成_关闭", "单选框_设置_启动完成_不操作"};
    const char* after_texts[] = {"最小化启动器", "关闭启动器", "不操作"};
    for (int i = 0; i < 3; ++i) {
        auto& r = form.add<kit::RadioBox>(after[i], {180 + i * 150, y, 140, 26}, &list);
        r.set_group(3);
        r.set_text(after_texts[i]);
        // after_launch_ takes position i; from_controls and load_settings read it through the
        // AFTER_ constants.
        after_launch_[static_cast<size_t>(i)] = &r;
    }
    y += 46;
    label("标签_说明标签_版本", {24, y, 400, 22}, "版本: " + program::version_text, rgb(190, 190, 190));
    y += 40;
    // The list's height is wherever y ended, so it grows with every row added above.
    list.set_height(y);

    settings_list_offset_ = 0;
    // The bar's range is the part hidden below the viewport: a list of 780 and a viewport of 360
    // give 0..420, and a list no taller than the viewport gives 0..0.
    bar_->set_range(0, std::max(0, list.height() - viewport_->height()));
    bar_->set_position(0);
    bar_->set_enabled(list.height() >= viewport_->height());

    // Tab goes through the boxes as they read, top to bottom, and a box the
    // focus reaches scrolls into view.
    std::vector<kit::EditBox*> boxes = {java_path_,       memory_, jvm_arguments_, arguments_before_,
                                        arguments_after_, server_, window_width_,  window_height_};
    for (kit::EditBox* box : boxes)
        box->on(13, [this, box](kit::Control&, std::intptr_t how, std::intptr_t) {
            // Only event 13 with how 2 scrolls the box into view; other values of that event are
            // ignored.
            if (how == 2) scroll_into_view(*box);
        });
    form.add_focus_order(std::move(boxes));
}

void SettingsPage::scroll_into_view(const kit::Control& control) {
    constexpr int kMargin = 12;
    const int top = control.top(), bottom = control.top() + control.height();
    int offset = settings_list_offset_;
    // For example, a box with top 500 and height 30, offset 0 and a viewport of 360: 530 > 360, so
    // the offset becomes 360 - 530 - 12 = -182, leaving the box 12 px above the bottom edge. A box
    // above the view lands 12 px under the top.
    if (top + offset < 0)
        offset = kMargin - top;
    else if (bottom + offset > viewport_->height())
        offset = viewport_->height() - bottom - kMargin;
    // An unchanged offset means the box already shows, and the list does not move.
    if (offset != settings_list_offset_) scroll_settings_list(offset);
}

void SettingsPage::validate_java_path_field() {
    java_path_->set_text_colour(valid_colour(is_valid_java_path(java_path_->text())));
}

void SettingsPage::validate_memory_field() { memory_->set_text_colour(valid_colour(is_valid_memory(memory_->text()))); }

void SettingsPage::validate_width_field() {
    // The width is checked against the screen's width in pixels at the time of the check, and the
    // height against its height.
    window_width_->set_text_colour(
        valid_colour(is_valid_window_size(window_width_->text(), GetSystemMetrics(SM_CXSCREEN))));
}

void SettingsPage::validate_height_field() {
    window_height_->set_text_colour(
        valid_colour(is_valid_window_size(window_height_->text(), GetSystemMetrics(SM_CYSCREEN))));
}

void SettingsPage::show_slider_value(kit::Slider& slider, kit::Label& label) {
    slider.set_filled_length(slider.position());
    label.set_text(std::to_string(slider.position()));
}

// The thread slider starts at 1: its bar fills from there, and the label
// shows the count itself.
void SettingsPage::show_thread_count() {
    // For example, position 16 fills 15 steps from the slider's start at 1.
    threads_->set_filled_length(threads_->position() - 1);
    thread_count_->set_text(std::to_string(threads_->position()));
}

// The start-up Java search ----------------------------------------------
//
// "where java" can take seconds (a cold disk, a slow PATH): it runs on a
// worker, and its result comes back to the window thread, which alone
// touches the controls.

const char kUnheldJavaTitle[] = "无法使用所选的 Java";

// chosen picks the wording for a path the player picked rather than one the search found, both in
// the opening and in the closing advice.
std::string unheld_java_text(const std::vector<std::string>& shown_paths, bool chosen) {
    std::string text = std::string(chosen ? "所选" : "找到的") +
                       " javaw.exe 的路径中有启动器无法处理的字符（下面以“?”表示），而它所在的磁盘没有为它保留短文件名，"
                       "启动器无法使用它：";
    for (const std::string& path : shown_paths) text += "\r\n" + path;
    return text + "\r\n请把 Java 放到路径只含中英文和数字的文件夹中，再" + (chosen ? "重新选择。" : "自动填入。");
}

void SettingsPage::take_chosen_java(const std::wstring& path) {
    bool held = false;
    const std::string text = platform::path_in_code_page(path, &held);
    // When the path cannot be held in the code page, the text returned is what the refusal shows,
    // and the box keeps its old path.
    if (!held) {
        shell_.message_box(kUnheldJavaTitle, unheld_java_text({text}, true), "知道了");
        return;
    }
    java_path_->set_text(text);
    validate_java_path_field();
}

void SettingsPage::apply_java_search(const JavaSearchResult& result) {
    // A result that arrives after the window closed, or before build, is dropped.
    if (!java_path_ || !shell_.form().exists()) return;
    bool filled = false;
    // What the player typed meanwhile wins.
    if (java_path_->text().empty() && !result.path.empty()) {
        java_path_->set_text(result.path);
        validate_java_path_field();
        filled = true;
    }
    // The memory follows only when load_settings asked for it, when this search filled the path
    // and when the box still holds the interim figure; otherwise the file's or the player's figure
    // stays.
    if (memory_follows_java_search_ && filled && memory_->text() == kInterimMemoryText) {
        memory_->set_text(memory_text_for_heap(result.heap, util::file_exists(result.path)));
        validate_memory_field();
    }
    // Cleared on every result, so save_settings from then on stores whatever the memory box holds.
    memory_follows_java_search_ = false;
}

void SettingsPage::run_java_search() {
    java_search_job_.start(
        [finder = java_path_finder] {
            std::vector<std::string> found;
            if (finder) finder(found);
            JavaSearchResult result;
            // Stopped: the launcher is closing and the toolkit is about to go.
            if (util::stop_requested()) return result;
            if (!found.empty()) {
                result.path = found.front();
                // Without a toolkit, or when the found file does not exist, heap keeps its
                // default.
                if (launch::launcher_toolkit && util::file_exists(result.path)) {
                    launch::MemoryFigures figures{};
                    result.heap = launch::launcher_toolkit->recommend_heap_size(
                        launch::launcher_toolkit->java_architecture(result.path), figures);
                }
            }
            return result;
        },
        [this](JavaSearchResult result) { apply_java_search(result); });
}

void SettingsPage::start_java_search(bool memory_follows) {
    memory_follows_java_search_ = memory_follows;
    // A search already waiting or running is not started twice, but the flag set just before still
    // changes what its result does.
    if (java_search_waiting_ || java_search_job_.busy()) return;
    kit::Form& form = shell_.form();
    // Without a window there is no paint to wait for, so the search runs at once.
    if (!form.exists()) {
        run_java_search();
        return;
    }
    // Started once the window has drawn itself (a timer comes after the
    // paint): the search starts processes, and under a busy system those
    // would hold up the window's first frame.
    java_search_waiting_ = true;
    // A timer that could not be set leaves no search waiting for it.
    const platform::UndoOnFailure not_waiting([this] { java_search_waiting_ = false; });
    java_search_timer_ = form.set_timer(1, [this] {
        // One shot: the timer is killed at its first tick, before the search starts.
        shell_.form().kill_timer(java_search_timer_);
        java_search_waiting_ = false;
        run_java_search();
    });
}

void SettingsPage::wait_for_java_search() {
    // A search still waiting for the window's first frame is not started.
    if (java_search_waiting_ && shell_.form().exists()) shell_.form().kill_timer(java_search_timer_);
    java_search_waiting_ = false;
    // Joined for as long as it takes: asked to stop, the search ends its
    // command at once, and the toolkit it uses goes next.
    java_search_job_.stop(-1);
}

// The settings file ------------------------------------------------------

LauncherSettings SettingsPage::from_controls() const {
    LauncherSettings s;
    s.java_path = java_path_->text();
    s.java_mem = memory_->text();
    s.java_mem_auto = memory_auto_->checked();
    s.version_alone = isolation_->checked();
    s.show_game_log = show_game_log_->checked();
    s.defect_uncheck = skip_integrity_->checked();
    s.natives_unzip = natives_unzip_->checked();
    s.json_fix = json_fix_->checked();
    s.before_instruct = arguments_before_->text();
    s.after_instruct = arguments_after_->text();
    s.jvm_instruct = jvm_arguments_->text();
    s.server_auto_join = auto_join_->checked();
    s.server_auto_join_ipport = server_->text();
    s.window_width = window_width_->text();
    s.window_height = window_height_->text();
    s.download_thread = threads_->position();
    // The first checked radio in this order wins; with none checked, the chain takes its last
    // constant.
    s.download_radio = sources_[RADIO_MIX]->checked()        ? RADIO_MIX
                       : sources_[RADIO_OFFICIAL]->checked() ? RADIO_OFFICIAL
                       : sources_[RADIO_BMCLAPI]->checked()  ? RADIO_BMCLAPI
                                                             : RADIO_MCBBS;
    s.main_blur = home_blur_->position();
    s.page_blur = page_blur_->position();
    // color_auto is true whenever custom is not checked, including when neither radio is.
    s.color_auto = !colour_custom_->checked();
    s.color = colour_sample_->colour();
    s.mcbbs_news = news_->checked();
    s.update_notice = update_notice_->checked();
    // Likewise, with neither close nor nothing checked, the result is minimise.
    s.launch_down = after_launch_[AFTER_CLOSE]->checked()     ? AFTER_CLOSE
                    : after_launch_[AFTER_NOTHING]->checked() ? AFTER_NOTHING
                                                              : AFTER_MINIMISE;
    return s;
}

SettingsValidity SettingsPage::validity() const {
    LauncherSettings s = from_controls();
    SettingsValidity v;
    // Validity re-tests the texts instead of reading the boxes' colours.
    v.java_path = is_valid_java_path(s.java_path);
    v.java_mem = is_valid_memory(s.java_mem);
    v.window_width = is_valid_window_size(s.window_width, GetSystemMetrics(SM_CXSCREEN));
    v.window_height = is_valid_window_size(s.window_height, GetSystemMetrics(SM_CYSCREEN));
    return v;
}

void SettingsPage::load_settings() {
    LauncherSettings s = read_settings(util::load_ini_file(settings_file_path()));
    // An empty path in the file starts a search, and its memory follows only when the file's
    // memory is empty too.
    const bool search = s.java_path.empty();
    java_path_->set_text(s.java_path);
    validate_java_path_field();
    if (search) start_java_search(s.java_mem.empty());
    // Memory has three cases. A figure in the file is kept. With none and a search running, the
    // interim figure shows until the result. With none and a path given, the figure is computed
    // now; if the file is missing or there is no toolkit, memory_text_for_heap gets 0 and false.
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
    memory_->set_text(s.java_mem);
    validate_memory_field();
    memory_auto_->set_checked(s.java_mem_auto);
    isolation_->set_checked(s.version_alone);
    show_game_log_->set_checked(s.show_game_log);
    skip_integrity_->set_checked(s.defect_uncheck);
    natives_unzip_->set_checked(s.natives_unzip);
    json_fix_->set_checked(s.json_fix);
    // Empty values leave these boxes as build made them.
    if (!s.before_instruct.empty()) arguments_before_->set_text(s.before_instruct);
    if (!s.after_instruct.empty()) arguments_after_->set_text(s.after_instruct);
    if (!s.jvm_instruct.empty()) jvm_arguments_->set_text(s.jvm_instruct);
    auto_join_->set_checked(s.server_auto_join);
    if (!s.server_auto_join_ipport.empty()) server_->set_text(s.server_auto_join_ipport);
    window_width_->set_text(s.window_width);
    validate_width_field();
    window_height_->set_text(s.window_height);
    // remember_unheld runs after the boxes are filled, so it records the text each box shows now.
    remember_unheld(s);
    validate_height_field();
    threads_->set_position(s.download_thread);
    show_thread_count();
    sources_[static_cast<size_t>(s.download_radio)]->set_checked(true);
    set_download_source(download_source_of_radio(s.download_radio));
    home_blur_->set_position(s.main_blur);
    show_slider_value(*home_blur_, *home_blur_value_);
    // Calling the handlers applies the loaded blur levels at once, as letting go of a thumb would.
    on_home_blur_slider_changed();
    page_blur_->set_position(s.page_blur);
    show_slider_value(*page_blur_, *page_blur_value_);
    on_page_blur_slider_changed();
    (s.color_auto ? colour_follows_ : colour_custom_)->set_checked(true);
    colour_sample_->set_colour(s.color);
    colour_sample_->set_text(colour_text(s.color));
    // The accent is set straight from the loaded values, not through the radios' click events.
    effects_.accent_colour_changed(s.color_auto ? wallpaper_average_colour : s.color);
    news_->set_checked(s.mcbbs_news);
    effects_.apply_news_switch(news_->checked());
    update_notice_->set_checked(s.update_notice);
    after_launch_[static_cast<size_t>(s.launch_down)]->set_checked(true);
    // What the boxes show now is what the player has not changed: a save
    // leaves those settings as the file has them then (an editor may have
    // changed one meanwhile; a box may show a value otherwise than the file
    // holds it).
    loaded_ = from_controls();
    // last_select has no control, so it is copied into the baseline by hand.
    loaded_.last_select = s.last_select;
    have_loaded_ = true;
}

void SettingsPage::on_home_blur_slider_changed() {
    apply_home_wallpaper_blur(home_blur_->position());
    effects_.home_wallpaper_changed();
}

// The page blur shows its pictures itself (through the window's presenter).
void SettingsPage::on_page_blur_slider_changed() { apply_page_wallpaper_level(page_blur_->position()); }

bool SettingsPage::save_settings() {
    if (!java_path_ || !shell_.form().exists()) return false;
    SettingsValidity valid = validity();
    // The interim figure only holds the search's place: stored, it would
    // stand for the player's choice at every later start.
    if (memory_follows_java_search_ && memory_->text() == kInterimMemoryText) valid.java_mem = false;
    // The version chosen goes too: its own write may have found the file
    // held by another program.
    LauncherSettings s = from_controls();
    s.last_select = program::selected_version;
    // Before any load there is no baseline, and null is passed.
    return save_settings_file(settings_file_path(), s, valid, have_loaded_ ? &loaded_ : nullptr);
}

bool SettingsPage::refuse(const char* title, const char* content) {
    shell_.message_box(title, content, "知道了");
    // The refusal switches to the settings page, so the player sees the box at fault.
    shell_.switch_page(PAGE_SETTINGS);
    return false;
}

void SettingsPage::remember_unheld(const LauncherSettings& s) {
    unheld_.clear();
    const Unheld boxes[] = {
        {java_path_, "Java路径", "Java_path", {}},          {memory_, "内存大小", "Java_mem", {}},
        {arguments_before_, "前置参数", "Before_instruct", {}}, {arguments_after_, "后置参数", "After_instruct", {}},
        {jvm_arguments_, "JVM参数", "Jvm_instruct", {}},    {server_, "自动进服", "Server_Auto_join_ipport", {}},
        {window_width_, "游戏窗口宽度", "Window_width", {}}, {window_height_, "游戏窗口高度", "Window_height", {}},
    };
    for (const std::string& key : s.unheld)
        for (const Unheld& b : boxes)
            if (key == b.key) unheld_.push_back({b.box, b.label, b.key, b.box->text()});
}

bool SettingsPage::check_launch_settings() {
    if (!java_path_) return false;
    // A setting the file holds with characters the launcher cannot hold
    // would reach the game changed ("?" in their place): the launch stops
    // and names it, until the player writes it anew.
    for (const Unheld& u : unheld_) {
        // The server and memory entries are skipped while their setting is unused: auto-join off,
        // or automatic memory on.
        if (u.box == server_ && !auto_join_->checked()) continue;
        if (u.box == memory_ && memory_auto_->checked()) continue;
        // Any edit of the box lifts its refusal; editing it back to the loaded text brings the
        // refusal back.
        if (u.box->text() != u.shown) continue;
        shell_.message_box("设置无法原样使用",
                           std::string(u.label) + "（" + u.key +
                               "）含有启动器无法处理的字符，不能原样传给游戏。\r\n请在设置页改写后再启动。",
                           "知道了");
        shell_.switch_page(PAGE_SETTINGS);
        return false;
    }
    // These checks read the colours the validate_ functions left, rather than testing the texts
    // again.
    auto white = [](const kit::EditBox* box) { return box->text_colour() == rgb(255, 255, 255); };
    if (!white(java_path_)) return refuse("Java路径设置错误", "请填入正确的路径！");
    // With automatic memory on, a red memory box does not stop the launch.
    if (!white(memory_) && !memory_auto_->checked()) return refuse("内存大小设置错误", "请填入正确的内存大小！");
    if (!white(window_width_) || !white(window_height_))
        return refuse("游戏窗口大小设置错误", "默认大小为854x480 请重新设置！");
    return true;
}

void SettingsPage::set_memory_text(const std::string& text) {
    memory_->set_text(text);
    // Same colouring as validate_memory_field, but for the text given rather than the box's
    // current text.
    memory_->set_text_colour(valid_colour(is_valid_memory(text)));
}

void SettingsPage::scroll_settings_list(int32_t offset) {
    settings_list_offset_ = offset;
    // Tween 104 carries this list's glide.
    ui::scroll_list(settings_list_offset_, *list_, *viewport_, *bar_, 104);
}

bool SettingsPage::wheel(int32_t delta) {
    // A hidden page returns false, leaving the wheel to the caller.
    if (!viewport_->shown()) return false;
    // The delta is added as it comes; scroll_list clamps the sum to the list's range.
    settings_list_offset_ += delta;
    scroll_settings_list(settings_list_offset_);
    return true;
}

}  // namespace ui
