// The launcher's executable opens its window and closes cleanly.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "core/util/process.h"
#include "platform/child_process.h"
#include "platform/text.h"

TEST(App, OpensAWindowAndClosesWithCodeZero) {
    platform::ChildProcessOptions options;
    options.application = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    // The program's quoted path is repeated as the first argument, so a folder with spaces stays
    // one argument.
    options.command_line = L"\"" + options.application + L"\"";
    platform::ChildProcess app;
    ASSERT_TRUE(app.start(options)) << app.error();
    struct Reap {  // never leave the launcher behind when the test fails
        platform::ChildProcess& app;
        ~Reap() {
            // This runs on every exit from the test, including an ASSERT's early return, and ends
            // a launcher still running with code 1.
            if (app.running()) app.terminate(1);
        }
    } reap{app};
    HWND w = util::find_process_window(app.id(), {}, {}, 120000);
    ASSERT_NE(w, nullptr) << "waited 120 s for the program's window";
    // Posting the close does not block on the launcher's thread, so a hung launcher fails the wait
    // below instead of hanging the test.
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the program to end after its window was closed";
    EXPECT_EQ(app.exit_code(), 0u);
}
