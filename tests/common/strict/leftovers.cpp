#include "common/strict/leftovers.h"

#include "common/strict/live_state.h"

#include <gtest/gtest-spi.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace strict {
namespace {

// What test support asked to be run, or read, around each test and at the
// end of the run.
struct Registry {
    std::mutex lock;
    std::vector<void (*)()> end_actions;
    std::vector<std::pair<const char*, std::string (*)()>> values;
    std::vector<std::pair<std::string (*)(), void (*)(const std::string&)>> restored;
    std::vector<std::string (*)()> program_end_actions;
};
Registry& registry() {
    static Registry* r = new Registry;  // lives until the process ends, past every static
    return *r;
}

// Dispatches this thread's messages for up to `ms`; a quit stays posted.
bool g_quit_seen = false;
void pump_for(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG m;
        while (!g_quit_seen && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                g_quit_seen = true;
                break;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        if (g_quit_seen)
            Sleep(static_cast<DWORD>(end - now));
        else
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// What is only ending gets a minute: a machine under load ends a fade or
// a worker late, and what is really left stays for good. The checks' own
// tests (tests/strict/), which leave things on purpose, shorten it with
// TAVRO_LEFTOVER_WAIT_MS.
ULONGLONG ending_ms() {
    char text[16] = "";
    const DWORD n = GetEnvironmentVariableA("TAVRO_LEFTOVER_WAIT_MS", text, sizeof text);
    return n > 0 && n < sizeof text ? std::strtoull(text, nullptr, 10) : 60000;
}

void judge(const Snapshot& before, const std::string& who) {
    g_quit_seen = false;
    static const ULONGLONG wait_ms = ending_ms();
    const ULONGLONG give_up = GetTickCount64() + wait_ms;
    for (;;) {
        const std::vector<std::string> found = left_since(before);
        if (found.empty()) return;
        if (GetTickCount64() >= give_up) {
            std::string text = who + " left behind what the tests after it would meet:";
            for (const std::string& f : found) text += "\n  " + f;
            ADD_FAILURE() << text;
            return;
        }
        pump_for(50);
    }
}

// The watched values' texts now.
std::vector<std::string> read_values() {
    std::vector<std::pair<const char*, std::string (*)()>> values;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        values = r.values;
    }
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(v.second());
    return out;
}

// A test that leaves a watched value changed fails (no waiting: a value
// is set back by the test's own tear-down or not at all).
void judge_values(const std::vector<std::string>& before, const std::string& who) {
    const std::vector<std::string> now = read_values();
    std::vector<std::pair<const char*, std::string (*)()>> values;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        values = r.values;
    }
    std::string text;
    for (std::size_t i = 0; i < before.size() && i < now.size(); ++i)
        if (before[i] != now[i])
            text += std::string("\n  ") + values[i].first + " was \"" + before[i] + "\", is \"" + now[i] + "\"";
    if (!text.empty()) ADD_FAILURE() << who << " left the program's settings changed for the tests after it:" << text;
}

class Leftovers : public testing::EmptyTestEventListener {
public:
    void OnEnvironmentsSetUpStart(const testing::UnitTest&) override {
        // GoogleTest starts a thread that watches each thread which reports
        // a result, for as long as that thread lives: the main thread's
        // comes with the first failure. It is made here, before anything
        // is noted, by a reporter put in place and taken off again.
        testing::TestPartResultArray none;
        { testing::ScopedFakeTestPartResultReporter reporter(
              testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &none); }
        program_ = take_snapshot();
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest&) override { judge(program_, "the program's run"); }
    void OnTestSuiteStart(const testing::TestSuite&) override { suite_ = take_snapshot(); }
    void OnTestSuiteEnd(const testing::TestSuite& suite) override {
        judge(suite_, std::string("the suite ") + suite.name() + " (its set-up and tear-down)");
    }
    void OnTestStart(const testing::TestInfo&) override {
        test_ = take_snapshot();
        values_ = read_values();
        restored_.clear();
        for (const auto& r : restored_values()) restored_.push_back(r.first());
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        std::vector<void (*)()> actions;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> hold(r.lock);
            actions = r.end_actions;
        }
        for (auto action : actions) action();
        const auto restored = restored_values();
        for (std::size_t i = 0; i < restored.size() && i < restored_.size(); ++i) restored[i].second(restored_[i]);
        // The half of a test that runs in a process of its own ends with it.
        if (std::string(info.name()).rfind("DISABLED_", 0) == 0 ||
            std::string(info.test_suite_name()).rfind("DISABLED_", 0) == 0)
            return;
        const std::string who = std::string("the test ") + info.test_suite_name() + "." + info.name();
        judge_values(values_, who);
        judge(test_, who);
    }

private:
    static std::vector<std::pair<std::string (*)(), void (*)(const std::string&)>> restored_values() {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        return r.restored;
    }
    Snapshot program_, suite_, test_;
    std::vector<std::string> values_, restored_;
};

}  // namespace

testing::TestEventListener* leftovers_listener() { return new Leftovers; }

void watch_value(const char* name, std::string (*read)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.values.emplace_back(name, read);
}

void restore_value(std::string (*read)(), void (*write)(const std::string&)) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.restored.emplace_back(read, write);
}

void at_test_end(void (*action)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.end_actions.push_back(action);
}

void at_program_end(std::string (*action)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.program_end_actions.push_back(action);
}

bool program_end_passes() {
    std::vector<std::string (*)()> actions;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        actions.swap(r.program_end_actions);
    }
    bool ok = true;
    for (auto action : actions) {
        const std::string left = action();
        if (left.empty()) continue;
        std::fprintf(stderr, "\nLEFTOVER CHECK FAILED: the run left behind what the next run would meet:\n%s\n",
                     left.c_str());
        ok = false;
    }
    std::fflush(stderr);
    return ok;
}

}  // namespace strict
