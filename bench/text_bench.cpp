// What a text costs to show, by its length: one wrapped label's paint and a
// message box with a server's text, for texts of 156 bytes to 20 MB of
// ordinary words, of one unbroken run and of Chinese, and for the two texts
// a player meets most (2,000 Chinese characters, a 1,000-character word).
//  - a label 382 pixels wide (the box's content), its text drawn into a
//    kept picture (360 pixels high): its first paint, which lays the text
//    out and draws it, and a repaint from the kept picture;
//  - the same label 600 pixels high, too high for a kept picture, so every
//    paint draws its text again (as a fade's new colour does): the wall
//    time and the process's CPU time per paint;
//  - the message box with the text: from the call to the box taking
//    clicks, and to its close after one; the goal is every box closed
//    within twice the time of the 156 B text's;
//  - texts of many short lines (156 B, 4 Ki to 64 Ki lines, as a server's
//    title or name may hold): a non-wrapping label 382 x 26 pixels (a
//    title, a button) and 382 x 600 (drawn again at every paint), and a
//    message box with the text as its title; the same goal.
// bench/run-text runs it, and the same source built on a reference
// revision beside it.
//
//   bench_text [--short] [--no-boxes] [--lines-up-to N]
//   (--short: texts up to 16 KiB and 4 Ki lines only; --lines-up-to: texts
//   of at most N lines, for a revision that takes minutes for more)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/common/sample_texts.h"
#include "bench_clock.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit/timers.h"
#include "ui/message_box.h"

namespace {

double cpu_seconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto s = [](const FILETIME& f) {
        return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
    };
    return s(kernel) + s(user);
}

struct Paints {
    double first_ms = 0, each_ms = 0, cpu_ms = 0;
    int count = 0;
};

// The label's first paint, then its repaints: as many as fit in about a
// second and a half, three at least.
Paints paints_of(kit::Form& form, kit::Label& label, const std::string& text, int height) {
    Paints p;
    label.move({label.left(), label.top(), 382, height});
    label.set_text(text);
    double t0 = seconds_now();
    form.paint_now();
    p.first_ms = (seconds_now() - t0) * 1000;
    std::vector<double> each;
    const double c0 = cpu_seconds(), start = seconds_now();
    while (each.size() < 3 || (seconds_now() - start < 1.5 && each.size() < 400)) {
        label.invalidate();
        double t = seconds_now();
        form.paint_now();
        each.push_back((seconds_now() - t) * 1000);
    }
    p.cpu_ms = (cpu_seconds() - c0) * 1000 / static_cast<double>(each.size());
    std::sort(each.begin(), each.end());
    p.each_ms = each[each.size() / 2];
    p.count = static_cast<int>(each.size());
    return p;
}

// How many times the short text's box any box may take, up to its close.
constexpr double kMostBoxTimes = 2.0;

struct BoxTimes {
    double up_ms = -1, closed_ms = -1;
};

BoxTimes box_of(const std::string& title, const std::string& text) {
    BoxTimes t;
    bool clicked = false;
    const double t0 = seconds_now();
    std::uintptr_t timer = kit::set_thread_timer(10, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box || clicked) return;
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (!ok || ok->input_blocked()) return;
        t.up_ms = (seconds_now() - t0) * 1000;
        clicked = kit::testing::click(*box, "按钮_重按钮_中间");
    });
    ui::show_message_box(title, text, "知道了");
    t.closed_ms = (seconds_now() - t0) * 1000;
    kit::kill_timer(nullptr, timer);
    return t;
}

std::string size_name(size_t bytes) {
    if (bytes >= 1000 * 1000 && bytes % (1000 * 1000) == 0 && bytes % (1024 * 1024) != 0)
        return std::to_string(bytes / (1000 * 1000)) + " MB";
    if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " B";
}

}  // namespace

int main(int argc, char** argv) {
    bool boxes = true, short_only = false;
    long most_lines = 65536;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-boxes") == 0) boxes = false;
        if (std::strcmp(argv[i], "--short") == 0) short_only = true;
        if (std::strcmp(argv[i], "--lines-up-to") == 0 && i + 1 < argc) most_lines = std::atol(argv[++i]);
    }
    if (short_only) most_lines = std::min(most_lines, 4096L);
    kit::Form form;
    kit::FormOptions options;
    options.name = "bench";
    options.place = {0, 0, 960, 700};
    options.background = kit::rgb(38, 42, 52);
    if (!form.create(options)) {
        std::printf("no window\n");
        return 1;
    }
    auto& label = form.add<kit::Label>("text", {60, 40, 382, 360});
    label.set_look({kit::kFontSmall, false, kit::TextAlign::Left, true});
    label.set_colour(kit::rgb(210, 214, 222));
    kit::testing::pump(100);
    form.paint_now();

    struct Row {
        std::string name, text;
    };
    std::vector<Row> rows;
    for (const char* kind : {"words", "unbroken", "chinese"})
        for (size_t bytes : {size_t{156}, size_t{16} << 10, size_t{128} << 10, size_t{1} << 20, size_t{20000000}})
            if (!short_only || bytes <= (size_t{16} << 10))
                rows.push_back({std::string(kind) + " " + size_name(bytes), sample::server_text(kind, bytes)});
    rows.push_back({"2,000 Chinese characters", sample::server_text("chinese", 4000)});
    rows.push_back({"a 1,000-character word", sample::server_text("unbroken", 1000)});
    // Texts of short lines, ending in LF, CR LF or CR.
    std::vector<Row> lined;
    auto lines_of = [](long count, const char* end) {
        std::string out;
        for (long i = 0; i < count; ++i) out += "line " + std::to_string(i) + end;
        return out;
    };
    lined.push_back({"lines 156 B", lines_of(40, "\n").substr(0, 156)});
    for (long count : {4096L, 16384L, 65536L})
        if (count <= most_lines) {
            const std::string name = std::to_string(count / 1024) + " Ki";
            lined.push_back({"lines " + name + " LF", lines_of(count, "\n")});
            if (count == 16384) lined.push_back({"lines " + name + " CR LF", lines_of(count, "\r\n")});
        }

    std::printf("text: one wrapped label 382 px wide, ms (median per paint; CPU per paint)\n");
    std::printf("text: %-26s %10s %10s | %10s %10s %10s %6s\n", "", "first", "repaint", "uncached", "CPU", "first",
                "paints");
    for (const Row& row : rows) {
        Paints kept = paints_of(form, label, row.text, 360);
        Paints drawn = paints_of(form, label, row.text, 600);
        std::printf("text: %-26s %10.2f %10.3f | %10.2f %10.2f %10.2f %6d\n", row.name.c_str(), kept.first_ms,
                    kept.each_ms, drawn.each_ms, drawn.cpu_ms, drawn.first_ms, drawn.count);
        std::fflush(stdout);
    }
    label.set_text("");
    form.paint_now();

    auto& line_label = form.add<kit::Label>("line", {60, 40, 382, 26});
    line_label.set_look({kit::kFontLarge, true, kit::TextAlign::Left, false});
    line_label.set_colour(kit::rgb(255, 255, 255));
    std::printf("text: a non-wrapping label 382 px wide, 26 px high (first, repaint) and 600 px high (uncached)\n");
    for (const Row& row : lined) {
        Paints kept = paints_of(form, line_label, row.text, 26);
        Paints drawn = paints_of(form, line_label, row.text, 600);
        std::printf("text: %-26s %10.2f %10.3f | %10.2f %10.2f %10.2f %6d\n", ("label " + row.name).c_str(),
                    kept.first_ms, kept.each_ms, drawn.each_ms, drawn.cpu_ms, drawn.first_ms, drawn.count);
        std::fflush(stdout);
    }
    line_label.set_text("");
    form.paint_now();

    if (boxes) {
        std::printf("box: a message box with the text, ms from the call (and x the 156 B words box)\n");
        double shortest = 0, slowest = 0;
        std::vector<Row> all = rows;
        for (const Row& row : lined) all.push_back({"title " + row.name, row.text});
        for (const Row& row : all) {
            const bool titled = row.name.compare(0, 6, "title ") == 0;
            BoxTimes t = titled ? box_of(row.text, "content") : box_of("登录失败", row.text);
            if (shortest == 0) shortest = t.closed_ms;
            slowest = std::max(slowest, t.closed_ms / shortest);
            std::printf("box: %-26s up %9.0f  closed %9.0f  (x%.2f)\n", row.name.c_str(), t.up_ms, t.closed_ms,
                        t.closed_ms / shortest);
            std::fflush(stdout);
        }
        // Whatever its length, a text's box comes up and closes about as
        // soon as a short one's does.
        std::printf("box: the slowest x%.2f the 156 B box's (goal <= %.2f: %s)\n", slowest, kMostBoxTimes,
                    slowest <= kMostBoxTimes ? "met" : "MISSED");
    }
    return 0;
}
