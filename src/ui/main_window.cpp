#include "ui/main_window.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/util/files.h"
#include "core/util/threads.h"
#include "imaging/wallpaper_tint.h"
#include "kit/kit.h"
#include "launch/game_log_window.h"
#include "launch/launch_globals.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "online/online_globals.h"
#include "platform/handle.h"
#include "program/state.h"
#include "ui/data_folder_lock.h"
#include "ui/account_saves.h"
#include "ui/file_notices.h"
#include "ui/game_monitor.h"
#include "ui/message_box.h"
#include "ui/pages/page_parts.h"
#include "ui/settings.h"
#include "ui/wallpaper.h"

namespace ui {

const char* const kHoverLabelNames[8] = {"标签_下载_分类_正式版", "标签_下载_分类_快照版", "标签_下载_分类_测试版",
                                         "标签_下载_分类_远古版", "标签_添加帐户_正版验证", "标签_添加帐户_离线验证",
                                         "标签_添加帐户_通行证",  "标签_添加帐户_外置验证"};

namespace {

using kit::rgb;

// Where the bottom panel and the home page's news panel lie in the window,
// as the launch bar and the home page build them: the start cuts their
// parts of the panels' copy before they are built (and the window uses
// those only while its boxes lie at these places).
std::vector<kit::Place> start_panel_places() {
    return {{0, kWindowHeight - 100, kWindowWidth, 100}, {600, 44 + 90, 320, 260}};
}

bool same_places(const std::vector<kit::Place>& a, const std::vector<kit::Place>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const kit::Place& x, const kit::Place& y) {
        return x.left == y.left && x.top == y.top && x.width == y.width && x.height == y.height;
    });
}

// The start's wallpaper work (picking and reading the picture, the copies
// the home page and the bottom panel show at the levels the settings hold,
// and decoding them for the kit) runs on two workers while the window
// thread makes the window and its pages: the first reads the picture and
// makes the home page's copy, the second, once the picture is read, the
// panel's and the pages' (they share only the picture, which neither
// changes). Nothing on the window thread touches the wallpaper until
// join().
class StartPictures {
public:
    void start() {
        const LauncherSettings s = read_settings(util::load_ini_file(settings_file_path()));
        picture_read_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HANDLE read = picture_read_.get();
        auto home_work = [read, home = s.main_blur] {
            load_random_wallpaper(kWindowWidth, kWindowHeight);
            if (read != nullptr) SetEvent(read);
            apply_home_wallpaper_blur(home);
            return kit::prepare_picture(home_wallpaper);
        };
        auto page_work = [read, page = s.page_blur] {
            if (read != nullptr) WaitForSingleObject(read, INFINITE);
            apply_page_wallpaper_level(page);
            // The boxes show only parts of the panels' copy: those are cut
            // and decoded here, not the whole copy.
            PanelParts parts;
            parts.key = picture_key(imaging::panel_wallpaper);
            parts.places = start_panel_places();
            parts.bytes = picture_parts(imaging::panel_wallpaper, parts.places);
            for (const std::string& part : parts.bytes) parts.held.push_back(kit::prepare_picture(part));
            return parts;
        };
        auto keep_home = [this](kit::HeldPicture held) { home_ = std::move(held); };
        auto keep_page = [this](PanelParts parts) { panel_ = std::move(parts); };
        // No thread: the same work, here, in order.
        if (!home_job_.start(home_work, keep_home)) keep_home(home_work());
        if (read == nullptr) home_job_.wait(5);
        if (!page_job_.start(page_work, keep_page)) keep_page(page_work());
    }
    // The window is not shown yet: short steps, so the start does not wait
    // longer than the pictures take.
    void join() {
        home_job_.wait(5);
        page_job_.wait(5);
    }
    // The panels' copy's parts, for the window (see page_wallpapers_changed).
    PanelParts take_panel_parts() { return std::move(panel_); }
    // The decoded pictures are let go once the picture boxes hold them.
    void release() {
        home_ = kit::HeldPicture();
        panel_ = PanelParts();
    }
    ~StartPictures() { join(); }

private:
    platform::Handle picture_read_;
    util::WorkerJob home_job_{util::WorkerJob::REFUSE_WHILE_RUNNING};
    util::WorkerJob page_job_{util::WorkerJob::REFUSE_WHILE_RUNNING};
    kit::HeldPicture home_;
    PanelParts panel_;
};

// The window the page blur shows its pictures in.
MainWindow* presenting_window = nullptr;

const std::string& wallpaper_of(int32_t page) {
    if (page == PAGE_HOME) return home_wallpaper;
    finish_wallpaper_copies();
    if (page == PAGE_ADD_ACCOUNT) return add_account_wallpaper;
    return imaging::page_wallpaper.empty() ? home_wallpaper : imaging::page_wallpaper;
}

}  // namespace

MainWindow::MainWindow()
    : launch_bar_(*this),
      versions_(*this, launch_bar_),
      home_(*this),
      download_(*this, versions_),
      accounts_(*this, launch_bar_),
      add_account_(*this, accounts_),
      settings_(*this, *this),
      update_offer_(*this, settings_),
      launch_view_(*this, settings_, accounts_, launch_bar_, versions_, [this] { close_launcher(); }) {
    // A launch clicked before the accounts were read goes on once they are,
    // from the window's loop rather than inside the first load.
    accounts_.on_accounts_loaded = [this] {
        if (form_.exists()) form_.post([this] { launch_view_.resume_held_launch(); });
    };
}

MainWindow::~MainWindow() {
    if (presenting_window != this) return;
    presenting_window = nullptr;
    imaging::set_page_wallpaper_presenter(nullptr);
}

bool MainWindow::create(bool show) {
    // The game folder's versions are listed on a worker while the window
    // builds itself: the system takes tens of milliseconds to list a
    // thousand of them. It starts first, ahead of the pictures' workers.
    std::vector<std::string> listed;
    bool have_listed = false;
    util::WorkerJob listing{util::WorkerJob::REFUSE_WHILE_RUNNING};
    struct Listed {
        std::vector<std::string> names, unheld;
    };
    auto list_work = [] {
        Listed out;
        if (launch::launcher_toolkit) launch::launcher_toolkit->list_versions(out.names, 1, &out.unheld);
        return out;
    };
    auto keep_listed = [this, &listed, &have_listed](Listed found) {
        listed = std::move(found.names);
        unheld_versions_ = std::move(found.unheld);
        have_listed = true;
    };
    // No thread: listed here when the list is filled.
    listing.start(list_work, keep_listed);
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
    // (invalid) texts read well on them: (255,50,50) on this field is
    // 4.6:1, the least a text needs. The other boxes' text turns light.
    kit::theme().field = rgb(26, 29, 36);
    if (!form_.create(options)) return false;

    wallpaper_ = &form_.add<kit::PictureBox>("图片框_背景壁纸", {0, 0, kWindowWidth, kWindowHeight});
    // The cross-fade mask lies over the wallpaper and under the pages.
    fade_mask_ = &form_.add<kit::PictureBox>("图片框_背景壁纸_过渡遮罩", {0, 0, kWindowWidth, kWindowHeight});
    fade_mask_->set_visible(false);
    fade_mask_->set_pointer_transparent(true);
    auto& pages = form_.add<kit::TabControl>("选择夹_组件容器", {0, 44, kWindowWidth, 432});
    pages_ = &pages;
    // Above the pages, bottom up: the launch bar, the title bar, the
    // version panel over everything.
    launch_bar_.build([this] { versions_.open_version_panel(); },
                      [this] { launch_view_.launch_clicked(); });
    build_title_bar();
    versions_.build();
    // The pages, in the container's order (MainPage).
    home_.build(pages);
    download_.build(pages);
    accounts_.build(pages, [this] { open_add_account_page(); });
    add_account_.build(pages);
    settings_.build(pages);
    init_hover_labels();
    init_effects();

    set_message_box_owner(&form_);
    form_.on_wheel = [this](int d) { on_wheel(d); };
    form_.on_moved = [this] { follow_with_backdrop(); };
    form_.on_activated = [this] { follow_with_backdrop(); };
    form_.on_close_request = [this] {
        // Alt+F4 or the system: keep the player's accounts and settings,
        // then close.
        save_launcher_files();
        return true;
    };
    form_.on_end_session = [this] { save_launcher_files(false); };
    form_.on_destroyed = [this] {
        unmark_launcher_window();
        backdrop_.destroy();
        PostQuitMessage(0);
    };

    pictures.join();
    start_parts_ = pictures.take_panel_parts();
    // The page blur's pictures go to this window's boxes from now on (the
    // start made them on its worker, where nothing was shown).
    presenting_window = this;
    imaging::set_page_wallpaper_presenter(
        [](const imaging::Bytes&, const imaging::Bytes&) {
            if (presenting_window) presenting_window->page_wallpapers_changed();
        });
    current_page_ = PAGE_HOME;
    pages.set_page(PAGE_HOME);
    listing.wait(1);
    // An empty list (or a worker that failed) is listed again here.
    versions_.refresh_version_list(have_listed && !listed.empty() ? &listed : nullptr);
    launch_bar_.show_texts_now();
    settings_.load_settings();
    wallpaper_->set_image(home_wallpaper);
    launch_bar_.start_text_timer();
    // The hover fade ticks only from a change of a label's hover flag or
    // choice until the labels have reached their levels.
    hover_timer_.bind(form_.handle(), 20, [this] { return on_hover_timer(); });
    for (kit::Label* label : hover_labels_)
        if (label) label->set_highlight_listener([this] { hover_timer_.wake(); });
    hover_timer_.wake();
    if (show) {
        // The backdrop shows first, so that the window, shown after it,
        // comes up above it.
        if (!backdrop_.form.exists()) backdrop_.create(form_.place(), home_wallpaper, form_);
    }
    form_.show(show);
    if (backdrop()) backdrop_.follow(form_);
    pictures.release();
    return true;
}

void MainWindow::init_hover_labels() {
    const auto& categories = download_.category_labels();
    const auto& methods = add_account_.method_labels();
    std::copy(categories.begin(), categories.end(), hover_labels_.begin());
    std::copy(methods.begin(), methods.end(), hover_labels_.begin() + 4);
}

// The spinners and ripples live from start-up; each is tied here to the
// control it draws on, by the control's name, once every page is built.
void MainWindow::init_effects() {
    struct SpinnerAt {
        int number;
        const char* control;
        int radius;
        double dot;
        int dots;
    };
    static const SpinnerAt spinners[] = {
        {1, "图片框_资源下载_加载转圈", 26, 3.0, 5},
        {2, "图片框_帐户管理_加载转圈", 26, 3.0, 5},
        {3, "图片框_添加账户_加载中", 30, 3.3, 6},
    };
    for (const SpinnerAt& at : spinners) {
        kit::Control* control = form_.find(at.control);
        kit::LoadingSpinner* spinner = kit::loading_spinner(at.number);
        if (control && spinner) spinner->attach_to_control(*control, at.radius, 90, at.dot, at.dots, 0, rgb(255, 255, 255));
    }
    struct RippleAt {
        int number;
        const char* control;
        kit::Colour colour;
        double growth;
    };
    static const RippleAt ripples[] = {
        {1, "超级按钮_帐户选项_选择帐户", rgb(255, 255, 255), 12},
        {2, "超级按钮_启动游戏_选择版本", rgb(255, 255, 255), 6},
        {3, "超级按钮_启动游戏", rgb(255, 255, 255), 12},
        {4, "超级按钮_版本选择_获取游戏", rgb(96, 96, 96), 12},
        {5, "超级按钮_版本选择_返回", rgb(255, 255, 255), 12},
    };
    for (const RippleAt& at : ripples)
        if (kit::Control* control = form_.find(at.control)) attach_ripple(at.number, *control, at.colour, at.growth);
}

void MainWindow::build_title_bar() {
    auto& top = form_.add<kit::GroupBox>("分组框_标题栏", {0, 0, kWindowWidth, 44});
    title_bar_ = &top;
    top.on(3, [this] { start_window_drag(); });
    add_label(form_, "标签_程序_名称", {20, 12, 300, 22}, &top, "Tavro Launcher", rgb(255, 255, 255), kTitleLook)
        .on(4, [this] { start_window_drag(); });
    auto& minimise = add_label(form_, "按钮_最小化", {868, 6, 40, 32}, &top, "—", rgb(230, 230, 235),
                               {kit::kFontLarge, false, kit::TextAlign::Center, false});
    minimise.set_pointer_looks(true, true);
    minimise.on(0, [this] { form_.set_state(kit::STATE_MINIMISED); });
    auto& close = add_label(form_, "标签_关闭", {910, 6, 40, 32}, &top, "×", rgb(230, 230, 235),
                            {kit::kFontLarge, false, kit::TextAlign::Center, false});
    close.set_pointer_looks(true, true);
    close.on(0, [this] { close_launcher(); });
    update_offer_.build(top);
}

void MainWindow::start_first_load() {
    first_load_timer_ = form_.set_timer(1, [this] {
        // Once: the timer goes before anything that waits pumping messages.
        form_.kill_timer(first_load_timer_);
        first_load();
    });
}

void MainWindow::first_load() {
    // The steps wait pumping messages: a close of the window in the meantime
    // ends that nested loop's quit message, so it is posted again here.
    auto window_gone = [this] {
        if (form_.exists()) return false;
        PostQuitMessage(0);
        return true;
    };
    // The account file's script stores, when there is a file to read (a
    // first account added later is written with stores of its own).
    if (util::file_exists(account_file_path())) online::make_account_stores();
    // Before the accounts are read: a file the launcher cannot read has its
    // copy kept and is told, and so is a folder where nothing can be saved.
    for (const FileNotice& notice : check_player_files(program::data_folder)) {
        message_box(notice.title, notice.content, "知道了");
        if (window_gone()) return;
    }
    // The game-log window is loaded hidden at start-up, before any launch;
    // here, once the main window has shown, so the player does not wait
    // for it.
    launch::game_log_window.load();
    accounts_.load_accounts();
    if (window_gone()) return;
    download_.load_version_catalog();
    if (window_gone()) return;
    // The decoded wallpaper, and the bytes of the copies the window shows,
    // are let go while the launcher idles; a change of blur or the first
    // visit of another page reads them again.
    keep_wallpaper_copies();
    let_go_of_start_copy_bytes();
    if (launch::launcher_toolkit) launch::launcher_toolkit->trim_working_set();
    form_.let_go_of_buffer();
    // What the start passed over, because their names cannot be held.
    if (!unheld_wallpaper_files.empty() || !unheld_versions_.empty()) {
        message_box(kUnheldNamesTitle, unheld_names_message(unheld_wallpaper_files, unheld_versions_), "知道了");
        if (window_gone()) return;
    }
    update_offer_.check_at_start();
    window_gone();
}

void MainWindow::stop_background_work() { settings_.wait_for_java_search(); }

const char kUnheldNamesTitle[] = "有文件无法使用";

std::string unheld_names_message(const std::vector<std::string>& wallpapers, const std::vector<std::string>& versions) {
    std::string out = "以下文件或文件夹的名字中有启动器无法处理的字符（以“?”表示），启动器没有使用它们：";
    for (const std::string& p : wallpapers) out += "\r\n壁纸：" + p;
    for (const std::string& p : versions) out += "\r\n版本：" + p;
    return out + "\r\n请把它们改为只含中英文和数字的名字。";
}

std::vector<std::string> MainWindow::save_launcher_files(bool tell) {
    // The folder is another launcher's now (one started while the update's
    // new program could not be): its files are its own, and this one's
    // changes are not written over them.
    if (data_folder_let_go()) {
        std::vector<std::string> unsaved{account_file_path(), settings_file_path()};
        if (tell && form_.exists())
            message_box(kUnsavedFilesTitle,
                        "另一个启动器已在使用这个数据文件夹，为免覆盖它的更改，以下文件本次的更改没有保存：\r\n" +
                            unsaved[0] + "\r\n" + unsaved[1],
                        "知道了");
        return unsaved;
    }
    // A window closed before its first load has kept nothing yet: the
    // copies this start made are kept now, so the next start reads them
    // instead of blurring (nothing is written when they are kept already).
    keep_wallpaper_copies();
    std::vector<std::string> unsaved;
    std::string accounts_kept;
    if (online::accounts &&
        !save_accounts_on_close(account_file_path(), *online::accounts, accounts_.list_loaded(), &accounts_kept))
        unsaved.push_back(account_file_path());
    if (tell && !accounts_kept.empty() && form_.exists())
        message_box(kAccountsChangedElsewhereTitle,
                    accounts_changed_elsewhere_message(account_file_path(), accounts_kept), "知道了");
    if (!settings_.save_settings()) unsaved.push_back(settings_file_path());
    // A save that failed is never passed over in silence: the player learns
    // which file holds nothing of this run before the window goes.
    if (tell && !unsaved.empty() && form_.exists())
        message_box(kUnsavedFilesTitle, unsaved_files_message(unsaved), "知道了");
    return unsaved;
}

void MainWindow::close_launcher() {
    save_launcher_files();
    backdrop_.hide();
    form_.destroy();
}

void MainWindow::open_add_account_page() {
    // A login checked for a launch still runs: its result goes to this page.
    if (program::validating_account) return;
    add_account_.reset_add_account_page();
    switch_page(PAGE_ADD_ACCOUNT);
}

// Navigation ----------------------------------------------------------------

// The home page's copy is held as a picture, without its bytes, while the
// launcher idles (see let_go_of_start_copy_bytes).
void MainWindow::show_wallpaper_of(kit::PictureBox& box, int32_t page) {
    const std::string& bytes = wallpaper_of(page);
    if (bytes.empty() && home_wallpaper_picture())
        box.set_picture(home_wallpaper_picture());
    else
        box.set_image(bytes);
}

void MainWindow::end_page_fade() {
    fade_mask_->set_visible(false);
    if (pending_page_ != 0) {
        int32_t next = pending_page_;
        pending_page_ = 0;
        switch_page(next);
    }
}

void MainWindow::switch_page(int32_t page) {
    if (!pages_ || page < PAGE_HOME || page > PAGE_SETTINGS) return;
    auto& mask = *fade_mask_;
    auto& pages = *pages_;
    if (mask.visible()) {
        // A fade is running: the last page asked for follows it.
        pending_page_ = page;
        return;
    }
    if (pages.page() == page) return;
    int32_t shown = pages.page();
    current_page_ = page;
    show_wallpaper_of(mask, shown);
    mask.set_alpha(255);
    mask.set_visible(true);
    show_wallpaper_of(*wallpaper_, page);
    if (page == PAGE_ADD_ACCOUNT) add_account_.set_background(wallpaper_of(PAGE_SETTINGS));
    launch_bar_.set_visible(page != PAGE_ADD_ACCOUNT);
    if (launch::launcher_toolkit) launch::launcher_toolkit->trim_working_set();
    pages.set_page(page);
    kit::RangeTween* fade = kit::range_tween(1);
    kit::PictureBox* fading = fade_mask_;
    if (!fade || !fade->start_tween(255, 0, kit::EASE_CUBIC_OUT,
                                    [fading](double v) { fading->set_alpha(static_cast<int>(v)); },
                                    [this] { end_page_fade(); }, 10, 200))
        end_page_fade();
}

int32_t MainWindow::message_box(const std::string& title, const std::string& content, const std::string& confirm,
                                const std::string& cancel) {
    return show_message_box(title, content, confirm, cancel);
}

void MainWindow::start_window_drag() {
    // The system moves the window with the pointer as if its caption were
    // held. The pointer's place goes along: some systems take the move's
    // starting point from it rather than from the pointer itself.
    POINT at{};
    GetCursorPos(&at);
    ReleaseCapture();
    SendMessageW(form_.handle(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
    // The move has ended; some systems restack the window's owner on top of
    // it as the move ends: put the backdrop back under the window.
    if (backdrop()) backdrop_.follow(form_);
}

void MainWindow::on_wheel(int distance) {
    int delta = distance > 0 ? 100 : -100;
    if (versions_.visible()) {
        versions_.wheel(delta);
        return;
    }
    if (current_page_ == PAGE_DOWNLOAD && download_.wheel(delta)) return;
    if (current_page_ == PAGE_ACCOUNTS && accounts_.wheel(delta)) return;
    if (current_page_ == PAGE_SETTINGS) settings_.wheel(delta);
}

bool MainWindow::on_hover_timer() {
    bool moved = false;
    for (kit::Label* label : hover_labels_) {
        if (!label) continue;
        auto& l = *label;
        int a = l.alpha();
        if (l.hover_flag() == 1 && a < 255) a = std::min(255, a + 20);
        if (l.hover_flag() == 0 && a > 155) a = std::max(155, a - 20);
        if (l.selected() && a != 255) a = 255;
        if (a != l.alpha()) {
            l.set_alpha(a);
            moved = true;
        }
    }
    return moved;
}

// The backdrop goes wherever the window goes, now and once more after the
// move or restore that called it has finished (a window being restored
// still reads as minimised while it is told that it moved).
void MainWindow::follow_with_backdrop() {
    if (!backdrop()) return;
    backdrop_.follow(form_);
    form_.post([this] {
        if (backdrop()) backdrop_.follow(form_);
    });
}

// What the settings change elsewhere -------------------------------------------

void MainWindow::home_wallpaper_changed() {
    if (current_page_ == PAGE_HOME) wallpaper_->set_image(home_wallpaper);
}

// The page blur's pictures: the panels' copy under the bottom bar and the
// news panel, the pages' copy under the add-account sub-pages and behind a
// page other than home that shows now.
void MainWindow::page_wallpapers_changed() {
    // Each box keeps only its part decoded, not a window's worth; the
    // start's worker cut them ahead for the copy it made.
    const std::vector<kit::Place> places = {launch_bar_.wallpaper_part(), home_.blur_layer_part()};
    const bool cut_ahead = start_parts_.bytes.size() == places.size() && same_places(start_parts_.places, places) &&
                           start_parts_.key == picture_key(imaging::panel_wallpaper);
    const std::vector<std::string> parts =
        cut_ahead ? std::move(start_parts_.bytes) : picture_parts(imaging::panel_wallpaper, places);
    launch_bar_.set_wallpaper(parts[0]);
    home_.set_blur_layer(parts[1]);
    // The boxes hold the pictures now (or newer ones).
    start_parts_ = PanelParts();
    // The pages' copy is made (or read) when a page shows it: the
    // add-account page's sub-pages take it as they open.
    if (current_page_ == PAGE_ADD_ACCOUNT) add_account_.set_background(wallpaper_of(PAGE_SETTINGS));
    if (current_page_ != PAGE_HOME && current_page_ != PAGE_ADD_ACCOUNT)
        wallpaper_->set_image(wallpaper_of(current_page_));
}

void MainWindow::accent_colour_changed(uint32_t colour) {
    if (!pages_) return;
    kit::theme().accent = colour;
    launch_bar_.apply_accent_colour(colour);
    download_.apply_accent_colour(colour);
    accounts_.apply_accent_colour(colour);
    add_account_.apply_accent_colour(colour);
    versions_.apply_accent_colour(colour);
    form_.invalidate_all();
}

void MainWindow::apply_news_switch(bool on) { home_.show_news(on); }

}  // namespace ui
