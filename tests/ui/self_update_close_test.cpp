// The launcher closed while its update downloads: the new program is not
// started for a launcher that is gone, and the quit is left for the loop
// that ends the program.
#include "online/self_update.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "core/util/threads.h"
#include "online/detail/hash.h"

namespace {

const std::string kProgram = "MZ new launcher";

class ClosedDuringDownload : public online::UpdateActions {
public:
    std::vector<std::string> calls;
    bool download_running() override { return false; }
    bool confirm(const std::string&, const std::string&) override { return true; }
    void show_message(const std::string& title, const std::string&) override { calls.push_back("message " + title); }
    bool download(const std::string& path, const std::string&, const std::string&) override {
        calls.push_back("download");
        // The player closes the launcher while the batch waits; the file
        // still arrives whole.
        PostQuitMessage(0);
        // The batch's wait meets the quit once the messages before it are
        // dispatched (a window painting in the same thread: late on a busy
        // machine); its last wait then returns at once.
        EXPECT_TRUE(waits::until_stepping("the batch's wait to meet the quit", [] {},
                                          [] { return util::wait_pumping_messages(50) == 0; }));
        return util::write_file_atomic(path, kProgram);
    }
    bool save_player_data() override {
        calls.push_back("save");
        return true;
    }
    bool start_program(const std::string&) override {
        calls.push_back("start");
        return true;
    }
    bool open_hidden(const std::string&) override {
        calls.push_back("script");
        return true;
    }
    void end_program() override { calls.push_back("end"); }
};

}  // namespace

TEST(SelfUpdateClose, NothingIsStartedAfterACloseDuringTheDownload) {
    util::forget_quit();
    online::UpdateInfo info;
    info.version = "9.9.9";
    info.DownloadURL = "https://localhost/new.exe";
    info.md5 = online::detail::md5_hex(kProgram);
    ClosedDuringDownload actions;
    const std::string folder = testenv::temp_folder("update");
    EXPECT_EQ(online::apply_update(actions, info, folder, "tavro.exe"), online::UPDATE_SKIPPED);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"download"});
    EXPECT_TRUE(util::quit_seen());
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was swallowed";
    util::forget_quit();
}
