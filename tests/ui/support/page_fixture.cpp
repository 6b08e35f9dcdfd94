/*
 * Backs the PagesTest fixture and BoxAnswers. Each suite takes the shared main window brought to a
 * fresh run folder, empties its versions and points every download host at the mock mirror under
 * this program's token. The helpers then drive the window as a player would, waiting for the page
 * cross-fade's mask to hide before and after each page switch. The timers of live BoxAnswers are
 * kept in one list that quiet() hands to waits::quiet, so they go on answering boxes while the
 * window is waited on. KeptAccent reads the accent state when made and chooses it again through
 * choose_accent when it goes.
 */
#include "ui/support/page_fixture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "kit/testing/testing.h"
#include "online/online_globals.h"
#include "program/game_file_catalog.h"
#include "program/state.h"
#include "ui/message_box.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/settings_page.h"
#include "ui/wallpaper.h"
#include "ui/startup.h"
#include "ui/support/form_png.h"
#include "ui/support/main_window.h"

namespace pages_test {

ui::MainWindow* window = nullptr;
std::string run_folder;
std::string tok;

void point_hosts_at_mirror() {
    auto https = [&](const char* layout) {
        return mock::https_url("/mirror/" + tok + "/" + layout).substr(std::string("https://").size());
    };
    program::DownloadHosts& h = program::download_hosts;
    h.official_meta_host = https("official-meta");
    h.official_launcher_host = https("official-launcher");
    h.official_asset_host = mock::http_url("/mirror/" + tok + "/official-assets").substr(7);
    h.official_library_host = https("official-libraries");
    h.bmclapi_host = https("bmclapi");
    h.mcbbs_mirror_host = https("mcbbs");
    // The catalog is made anew after the hosts are set, and the old one is deleted first.
    if (program::game_file_catalog) delete program::game_file_catalog;
    program::game_file_catalog = new program::GameFileCatalog(program::download_hosts);
    program::game_file_catalog->set_source(program::SOURCE_OFFICIAL);
    program::download_source = program::SOURCE_OFFICIAL;
}

// Every suite of page tests starts from a run folder of its own: no
// accounts, no versions, the default settings.
void PagesTest::SetUpTestSuite() {
    // The token is drawn by the first suite only, so every later suite keeps the same mirror
    // paths.
    if (tok.empty()) tok = mock::token();
    window = uitest::start_in_fresh_folder();
    // start_in_fresh_folder returns null, with a failure already recorded, when no window could be
    // made; the ASSERT ends the set-up there.
    ASSERT_NE(window, nullptr);
    run_folder = uitest::run_folder();
    // The page tests start from no accounts and no versions.
    uitest::remove_all_versions();
    window->version_panel().refresh_version_list();
    point_hosts_at_mirror();
}

void PagesTest::wait_fade() {
    // The mask picture box shows only while a cross-fade runs.
    EXPECT_TRUE(wait_for("the page cross-fade to end",
                         [&] { return !form().get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩")->visible(); }));
}

::testing::AssertionResult PagesTest::wait_for(const std::string& what, const std::function<bool()>& done, int ms) {
    return uitest::wait_until(what, done, ms);
}

void PagesTest::go_to(int page) {
    // Waiting on both sides means the switch starts with no fade under way and returns with the
    // new page's fade ended.
    wait_fade();
    window->switch_page(page);
    wait_fade();
}

namespace {
// The timers of the BoxAnswers alive now: they tick on while a test waits
// for the window to come to rest.
std::vector<std::uintptr_t>& answer_timers() {
    static std::vector<std::uintptr_t> timers;
    return timers;
}
}  // namespace

void PagesTest::quiet() {
    // The answering timers are passed so that they are not counted as work still pending.
    EXPECT_TRUE(waits::quiet(answer_timers()));
}

void PagesTest::screenshot(const std::string& name) {
    quiet();
    screenshot_now(name);
}

void PagesTest::screenshot_now(const std::string& name) { uitest::save_form_png(form(), name); }

void PagesTest::open_add_account_page() {
    // Accounts are cleared first, and the ASSERT on the tab page checks that the click landed on
    // the add-account page once the fade ended.
    clear_accounts();
    go_to(ui::PAGE_ACCOUNTS);
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    wait_fade();
    ASSERT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ADD_ACCOUNT);
}

void PagesTest::write_accounts(const std::vector<online::AccountRecord>& records) {
    ASSERT_TRUE(online::write_account_file(ui::account_file_path(), records));
}

void PagesTest::clear_accounts() {
    online::accounts->clear();
    write_accounts({});
    window->accounts_page().load_accounts();
}

bool PagesTest::click_row(const char* list_name, int row, int element) {
    auto* list = form().get<kit::IconList>(list_name);
    if (!list) return false;
    // The element's rectangle as the list lays it out: find a point by hit.
    int pitch = list->row_height() + list->row_spacing();
    for (int x = 2; x < list->width(); x += 4)
        for (int y = (row - 1) * pitch + 2; y < row * pitch - list->row_spacing(); y += 4)
            if (list->hit(x, y) == std::make_pair(row, element)) {
                // Over the viewport: the list may lie partly outside it.
                return kit::testing::click(form(), list_name, x, y);
            }
    return false;
}

void PagesTest::choose_accent(kit::Colour colour, bool from_wallpaper) {
    go_to(ui::PAGE_SETTINGS);
    auto& follows = get<kit::RadioBox>("单选框_设置_色彩_色彩跟随背景");
    auto& custom = get<kit::RadioBox>("单选框_设置_色彩_自定义色彩");
    auto& list = get<kit::GroupBox>("分组框_设置_子列表");
    // Scrolls so the custom radio lies 40 pixels below the list's top, then waits until the list's
    // top reaches the page's offset.
    window->settings_page().scroll_settings_list(-(custom.top() - 40));
    ASSERT_TRUE(wait_for("the settings list to glide to the colours",
                         [&] { return list.top() == window->settings_page().settings_list_offset(); }));
    // When the wanted radio is already checked, the other one is clicked first, so the last click
    // is a change and the accent is chosen anew.
    if (from_wallpaper) {
        ui::wallpaper_average_colour = colour;
        if (follows.checked()) {
            ASSERT_TRUE(kit::testing::click(form(), "单选框_设置_色彩_自定义色彩"));
        }
        ASSERT_TRUE(kit::testing::click(form(), "单选框_设置_色彩_色彩跟随背景"));
    } else {
        // The sample's colour is set before the custom radio is clicked; the ASSERT after the
        // clicks checks the accent became that colour.
        get<kit::Label>("标签_设置_外观色彩_示例").set_colour(colour);
        if (custom.checked()) {
            ASSERT_TRUE(kit::testing::click(form(), "单选框_设置_色彩_色彩跟随背景"));
        }
        ASSERT_TRUE(kit::testing::click(form(), "单选框_设置_色彩_自定义色彩"));
    }
    ASSERT_EQ(kit::theme().accent, colour);
    window->settings_page().scroll_settings_list(0);
    ASSERT_TRUE(wait_for("the settings list to glide back",
                         [&] { return list.top() == window->settings_page().settings_list_offset(); }));
}

// Reads the radio, accent, wallpaper colour and sample at construction, so the KeptAccent must be
// made before the test changes any of them.
PagesTest::KeptAccent::KeptAccent(PagesTest& test)
    : test_(test),
      followed_(test.get<kit::RadioBox>("单选框_设置_色彩_色彩跟随背景").checked()),
      accent_(kit::theme().accent),
      wallpaper_(ui::wallpaper_average_colour),
      sample_(test.get<kit::Label>("标签_设置_外观色彩_示例").colour()) {}

PagesTest::KeptAccent::~KeptAccent() {
    ui::wallpaper_average_colour = wallpaper_;
    // A followed wallpaper is chosen again through the wallpaper radio with its saved colour;
    // otherwise the saved accent is chosen through the custom radio. The sample is restored
    // afterwards, because choose_accent's custom path overwrites it with the chosen colour.
    test_.choose_accent(followed_ ? wallpaper_ : accent_, followed_);
    test_.get<kit::Label>("标签_设置_外观色彩_示例").set_colour(sample_);
}

BoxAnswers::BoxAnswers(std::vector<int> answers) : answers_(std::move(answers)) {
    // Ticks every 100 ms; a box whose heavy button still blocks input is left to a later tick, so
    // each box is read and answered once it takes clicks.
    timer_ = kit::set_thread_timer(100, [this] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        auto* heavy = box->get<kit::Button>("按钮_重按钮");
        auto* middle = box->get<kit::Button>("按钮_重按钮_中间");
        if (heavy->input_blocked()) return;
        seen.push_back(box->get<kit::Label>("标签_标题栏")->text() + "|" + box->get<kit::Label>("标签_内容")->text());
        if (!screenshot_next.empty()) {
            uitest::save_form_png(*box, screenshot_next);
            screenshot_next.clear();
        }
        // Every box seen uses up one answer, even a one-button box that gets its middle button;
        // with none left, 1 confirms.
        int answer = 1;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.erase(answers_.begin());
        }
        if (middle->visible())
            kit::testing::click(*box, "按钮_重按钮_中间");
        else
            kit::testing::click(*box, answer == 1 ? "按钮_重按钮" : "按钮_轻按钮");
    });
    // Registered so that quiet() leaves this timer running.
    answer_timers().push_back(timer_);
}

BoxAnswers::~BoxAnswers() {
    kit::kill_timer(nullptr, timer_);
    std::vector<std::uintptr_t>& timers = answer_timers();
    // Removes only this timer, so other BoxAnswers alive now stay in the list.
    timers.erase(std::remove(timers.begin(), timers.end(), timer_), timers.end());
}

online::AccountRecord record(const std::string& id, int32_t type, bool selected) {
    online::AccountRecord r;
    r.ID = id;
    r.type = type;
    // The uuid is 26 zeros and a six-digit number: type 2 with id "alex" gives 100000 + 2000 + 4 =
    // 102004, 32 characters in all.
    r.uuid = "00000000000000000000000000" + std::to_string(100000 + type * 1000 + static_cast<int>(id.size()));
    r.time = 1700000000;
    r.select = selected;
    // Only accounts that are not offline get tokens; each of the other kinds gets its own extra
    // field.
    if (type != online::ACCOUNT_OFFLINE) {
        r.accessToken = "token-" + id;
        r.clientToken = "client-" + id;
    }
    if (type == online::ACCOUNT_OFFICIAL) r.userName = id + "@example.com";
    if (type == online::ACCOUNT_PASSPORT) r.permitId = "0123456789abcdef";
    if (type == online::ACCOUNT_EXTERNAL) r.authlibInjectorUrl = "https://skins.example/api/yggdrasil";
    return r;
}

}  // namespace pages_test
