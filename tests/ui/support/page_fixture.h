// One main window per test program, pointed at the loopback mock servers:
// the download mirror, the authentication servers and the skin services.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/wait.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_store.h"
#include "ui/main_window.h"

namespace pages_test {

extern ui::MainWindow* window;
extern std::string run_folder;
extern std::string tok;  // the mock token of this program

// Every host setting on the mirror under this program's token.
void point_hosts_at_mirror();

class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    kit::Form& form() { return window->form(); }
    template <class T>
    T& get(const char* name) {
        T* c = form().template get<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Waits until the window has come to rest: every animation of this
    // thread has ended (the boxes' answering timers tick on) and no message
    // waits. What it shows then is what it goes on showing.
    void quiet();
    void wait_fade();
    // Pumps until `done` holds; the result names what was waited for.
    ::testing::AssertionResult wait_for(const std::string& what, const std::function<bool()>& done,
                                        int ms = waits::kPatienceMs);
    void go_to(int page);
    // <build>\screenshots\<name>.png from the form's own back buffer, once
    // the window has come to rest (quiet).
    void screenshot(const std::string& name);
    // The same at once, for a picture of something under way (a download's
    // progress, a login's spinner).
    void screenshot_now(const std::string& name);
    void write_accounts(const std::vector<online::AccountRecord>& records);
    // No account, in the file and in the list, as a first start has it.
    void clear_accounts();
    // With no account, opens the add-account page from the accounts page's
    // button, as a player does.
    void open_add_account_page();
    // Clicks element `element` of `row` of an icon list.
    bool click_row(const char* list, int row, int element);
    // Chooses the accent on the settings page as a player does: the custom
    // colour's radio (after the wallpaper's, so that it changes), or the
    // wallpaper's radio with the wallpaper's colour.
    void choose_accent(kit::Colour colour, bool from_wallpaper = false);

    // The accent as the player had it (the wallpaper's colour followed, or
    // a colour of their own, with the settings page's sample of it), chosen
    // again as the player would once the scope ends, however the test ends.
    class KeptAccent {
    public:
        explicit KeptAccent(PagesTest& test);
        ~KeptAccent();
        KeptAccent(const KeptAccent&) = delete;
        KeptAccent& operator=(const KeptAccent&) = delete;

    private:
        PagesTest& test_;
        bool followed_;
        kit::Colour accent_, wallpaper_, sample_;
    };
};

// Answers message boxes as they open, from a timer: each box gets the next
// answer (1 confirm, 2 cancel); with no answers left, boxes are confirmed.
class BoxAnswers {
public:
    explicit BoxAnswers(std::vector<int> answers = {});
    ~BoxAnswers();
    // "title|content" of every box seen, in order.
    std::vector<std::string> seen;
    // Saves the next box it sees as a screenshot of this name.
    std::string screenshot_next;

private:
    std::vector<int> answers_;
    std::uintptr_t timer_ = 0;
};

online::AccountRecord record(const std::string& id, int32_t type, bool selected = false);

}  // namespace pages_test
