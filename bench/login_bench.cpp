// A login whose reply names many profiles, the check before a launch whose
// renewal names as many, and a login reply of empty profiles filling the
// reply's cap, each against a login naming one profile, on the loopback
// mock servers (tests/mock/routes/yggdrasil_hostile.py, skins.py). One
// scenario a process, so its peak working set is its own; bench/run-login
// runs them in rounds and prints the ratios.
// Usage: bench_login <scenario> <data folder> <mock token> [profiles=2000]
//   one    a login naming one profile (the reference)
//   login  a login naming <profiles> profiles
//   check  the check before a launch: the token is no longer taken and the
//          renewal names <profiles> profiles, the account's in the middle
//   empty  a login naming about 43,000 empty profiles (the reply's cap)
// Prints "<scenario> ms=<time> peak_mb=<working set rise> added=<accounts
// after> result=<ok|refused>".
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/util/files.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/skin_settings.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/yggdrasil.h"
#include "platform/text.h"
#include "program/state.h"

namespace {

class QuietView : public online::AccountFlowView {
public:
    std::vector<online::AccountListRow> rows;
    std::vector<std::string> boxes;
    void show_message(const std::string& title, const std::string& content) override {
        boxes.push_back(title + "|" + content);
    }
    void switch_to_accounts_page() override {}
    std::vector<online::AccountListRow> account_rows() override { return rows; }
    void set_row_name(std::size_t row, const std::string& name) override { rows.at(row).name = name; }
};

size_t working_set(bool peak) {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
    return peak ? c.PeakWorkingSetSize : c.WorkingSetSize;
}

std::string port(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_login <one|login|check|empty> <data folder> <mock token> [profiles]\n");
        return 2;
    }
    const std::string scenario = argv[1];
    const std::string token = argv[3];
    const int profiles = argc > 4 ? std::atoi(argv[4]) : 2000;
    if (port("TAVRO_MOCK_HTTPS").empty() || !std::getenv("TAVRO_MOCK_TRUSTED")) {
        std::fprintf(stderr, "bench_login: run it through tests/mock/mock-run as root\n");
        return 2;
    }
    program::data_folder = argv[2];
    util::ensure_folder_exists(program::data_folder);
    if (!imaging::ensure_gdiplus_started()) return 1;
    const std::string https = "https://localhost:" + port("TAVRO_MOCK_HTTPS");
    const std::string http = "http://127.0.0.1:" + port("TAVRO_MOCK_HTTP");
    imaging::skin_service_settings.official_session_root = http + "/skins-mock/" + token + "/official";
    const std::string form = scenario == "one"     ? std::string("many-1")
                             : scenario == "empty" ? std::string("empty-43000")
                                                   : "many-" + std::to_string(profiles);
    online::official_auth_server = https + "/ygg-hostile/" + token + "/" + form;

    std::vector<online::AccountRecord> accounts;
    QuietView view;
    online::AccountRecord launched;
    const size_t start = working_set(false);
    const double t0 = seconds_now();
    bool ok = false;
    if (scenario == "check") {
        char id[40];
        std::snprintf(id, sizeof id, "%032x", static_cast<unsigned>(profiles / 2));
        online::AccountRecord a;
        a.ID = "Player" + std::to_string(profiles / 2);
        a.type = online::ACCOUNT_OFFICIAL;
        a.uuid = id;
        a.accessToken = "expired-1";
        a.clientToken = "c";
        accounts = {a};
        view.rows = {{a.ID, true}};
        ok = online::validate_selected_account(view, accounts, launched);
    } else {
        online::AddAccountInput in;
        in.type = online::ACCOUNT_OFFICIAL;
        in.user_name = "player@example.com";
        in.password = "pw";
        ok = online::add_accounts(view, accounts, in);
    }
    const double ms = (seconds_now() - t0) * 1000.0;
    const size_t peak = working_set(true);
    const double rise = peak > start ? static_cast<double>(peak - start) / (1 << 20) : 0.0;
    std::printf("%s ms=%.0f peak_mb=%.1f added=%zu result=%s\n", scenario.c_str(), ms, rise, accounts.size(),
                ok ? "ok" : "refused");
    if (!view.boxes.empty()) std::printf("box: %s\n", platform::u16_to_utf8(platform::gbk_to_u16(view.boxes.back())).c_str());
    return 0;
}
