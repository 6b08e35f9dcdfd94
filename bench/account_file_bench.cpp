// account.json written and read back (write_account_file, read_account_file)
// against the floor of the same bytes written and read as a plain file, in
// alternating rounds of one run. Two lists of the same size: every name in
// the code page (Chinese and Latin), and the same with one account in ten
// named outside it (stored as \u escapes, kept as found). Then, for the
// first list, the start's read (the file as found and its accounts: a look
// and a read apart, or one read) and a save of changed accounts over the
// file the launcher last saw (save_account_changes) against write_account_file.
// Usage: bench_account_file <folder> [accounts=200] [rounds=7]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_clock.h"
#include "core/util/files.h"
#include "online/accounts/account_store.h"
#include "online/online_globals.h"

namespace {

std::vector<online::AccountRecord> accounts(int n) {
    std::vector<online::AccountRecord> out;
    for (int i = 0; i < n; ++i) {
        online::AccountRecord a;
        a.ID = (i % 2 ? "\xD5\xC5\xC8\xFD_" : "Player_") + std::to_string(i);  // 张三_
        a.type = i % 4 + 1;
        a.uuid = std::string(24, 'a') + std::to_string(100000 + i);
        a.time = 1700000000 + i;
        if (a.type != online::ACCOUNT_OFFLINE) {
            a.accessToken = "eyJhbGciOiJIUzI1NiJ9." + std::string(200, 't');
            a.clientToken = std::string(32, 'c');
        }
        a.userName = "player" + std::to_string(i) + "@example.com";
        a.permitId = std::string(32, '0');
        a.authlibInjectorUrl = "https://skin.example.com/api/yggdrasil";
        out.push_back(a);
    }
    out.front().select = true;
    return out;
}

// The same list as a file another program wrote, one name in ten outside
// the code page, read by the launcher.
std::vector<online::AccountRecord> foreign(const std::string& folder, int n) {
    const std::string path = folder + "\\foreign.json";
    online::write_account_file(path, accounts(n));
    bool ok = false;
    std::string text = util::read_file(path, &ok);
    for (int i = 0, at = 0; i < n; i += 10) {
        const std::string id = "\"ID\":\"Player_" + std::to_string(i) + "\"";
        size_t p = text.find(id, static_cast<size_t>(at));
        if (p == std::string::npos) break;
        text.replace(p, id.size(), "\"ID\":\"\\u0141\\u00f3d\\u017a_" + std::to_string(i) + "\"");
        at = static_cast<int>(p);
    }
    util::write_file_atomic(path, text);
    std::vector<online::AccountRecord> out;
    online::read_account_file(path, out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_account_file <folder> [accounts] [rounds]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    util::ensure_folder_exists(folder);
    online::init_online_globals();
    const std::string path = folder + "\\account.json";
    struct Side {
        Side(const char* n, std::vector<online::AccountRecord> l) : name(n), list(std::move(l)) {}
        const char* name;
        std::vector<online::AccountRecord> list;
        std::vector<double> write, read, floor;
        size_t bytes = 0;
    };
    Side sides[] = {{"in the code page", accounts(n)}, {"one in ten outside it", foreign(folder, n)}};
    for (int r = 0; r < rounds; ++r) {
        for (Side& side : sides) {
            double t0 = seconds_now();
            online::write_account_file(path, side.list);
            double t1 = seconds_now();
            std::vector<online::AccountRecord> back;
            online::read_account_file(path, back);
            double t2 = seconds_now();
            bool ok = false;
            const std::string bytes = util::read_file(path, &ok);
            side.bytes = bytes.size();
            const double t3 = seconds_now();
            util::write_file_atomic(path + ".plain", bytes);
            util::read_file(path + ".plain", &ok);
            const double t4 = seconds_now();
            side.write.push_back(t1 - t0);
            side.read.push_back(t2 - t1);
            side.floor.push_back(t4 - t3);
        }
    }
    for (const Side& side : sides) {
        const double w = median(side.write), rd = median(side.read), fl = median(side.floor);
        std::printf("%d accounts, %s (%zu bytes): write %.1f ms, read %.1f ms; plain write+read %.1f ms; "
                    "(write+read) / plain %.1f  (medians of %d rounds)\n",
                    n, side.name, side.bytes, w * 1e3, rd * 1e3, fl * 1e3, (w + rd) / fl, rounds);
    }
    // The start's read and a save of changes, in alternating rounds.
    std::vector<double> apart, once, save, write;
    std::vector<online::AccountRecord> changed = sides[0].list;
    for (int r = 0; r < rounds; ++r) {
        online::write_account_file(path, sides[0].list);
        std::vector<online::AccountRecord> back;
        double t0 = seconds_now();
        online::AccountFileSeen seen = online::account_file_as_found(path);
        online::read_account_file(path, back);
        seen.accounts = back;
        double t1 = seconds_now();
        online::read_account_file(path, back, seen);
        double t2 = seconds_now();
        apart.push_back(t1 - t0);
        once.push_back(t2 - t1);
        changed.front().time += 1;
        t0 = seconds_now();
        online::save_account_changes(path, changed, seen);
        t1 = seconds_now();
        changed.front().time += 1;
        online::write_account_file(path, changed);
        t2 = seconds_now();
        save.push_back(t1 - t0);
        write.push_back(t2 - t1);
    }
    const double ap = median(apart), on = median(once), sv = median(save), wr = median(write);
    std::printf("%d accounts, start read: look and read apart %.1f ms, one read %.1f ms, apart / one %.2f\n", n,
                ap * 1e3, on * 1e3, ap / on);
    std::printf("%d accounts, a save of changes %.1f ms, write_account_file %.1f ms, save / write %.2f\n", n,
                sv * 1e3, wr * 1e3, sv / wr);
    online::release_online_globals();
    return 0;
}
