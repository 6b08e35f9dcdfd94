// The game-log window under a real display: colours read back from the
// rich-edit view, counters, title, kill button, size limits, close.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>
#include <functional>
#include <thread>
#include <tuple>

#include "common/own_test_child.h"
#include "common/pixels.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "launch/launch_globals.h"
#include "core/util/threads.h"
#include "fakes/fake_javaw.h"
#include "kit/testing/testing.h"
#include "launch/game_launch.h"
#include "launch/game_log_window.h"
#include "launch/game_process.h"
#include "platform/text.h"
#include "program/state.h"

using launch::game_log_window;

namespace {

const COLORREF kGrey = RGB(110, 110, 110);
const COLORREF kRed = RGB(200, 0, 0);
// "[Tavro Console 1.0]" and one space in each of the colours 2 to 10: the
// empty log. Once output follows, the banner's line ends, and the game's
// first line starts the next.
const std::wstring kBanner = L"[Tavro Console 1.0]" + std::wstring(9, L' ');
const std::wstring kBannerLine = kBanner + L"\r";

std::wstring widen(const std::string& text) { return platform::to_wide(text); }

// The text as the view holds it: a paragraph ends with one CR.
std::wstring as_paragraphs(const std::string& text) {
    std::wstring w = widen(text);
    std::wstring out;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == L'\r' && i + 1 < w.size() && w[i + 1] == L'\n') {
            out += L'\r';
            ++i;
        } else {
            out += w[i];
        }
    }
    return out;
}

std::string quoted_javaw() {
    std::string command = "\"";
    command += fakes::javaw_path();
    command += '"';
    return command;
}

platform::RichEdit& view() { return game_log_window.log_view(); }

// The text after the banner, split by colour.
struct Colored {
    std::wstring grey, red, other;
};
Colored colored_text() {
    Colored c;
    const std::wstring text = view().plain_text();
    const int from = static_cast<int>(kBannerLine.size());
    const std::vector<COLORREF> colors = view().colors(from, static_cast<int>(text.size()));
    for (size_t i = 0; i < colors.size(); ++i) {
        COLORREF color = colors[i];
        (color == kGrey ? c.grey : color == kRed ? c.red : c.other) += text[from + i];
    }
    return c;
}

std::wstring log_body() {
    std::wstring text = view().plain_text();
    return text.size() >= kBannerLine.size() ? text.substr(kBannerLine.size()) : std::wstring();
}

// Both counters and the labels that show them.
void expect_counts(long out, long err) {
    EXPECT_EQ(launch::log_line_count, out);
    EXPECT_EQ(launch::error_line_count, err);
    EXPECT_EQ(game_log_window.标签_提示_正常.text(), std::to_string(out));
    EXPECT_EQ(game_log_window.标签_提示_报错.text(), std::to_string(err));
}

class GameLogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        launch::init_launch_globals();
        program::game_pid = 0;
        ASSERT_TRUE(game_log_window.load());
        launch::open_game_log_window();
        ASSERT_TRUE(game_log_window.form.visible());
    }
    void TearDown() override {
        program::game_pid = 0;
        launch::game_process = nullptr;
        // The program keeps the window; a player's close only hides it.
        if (game_log_window.loaded()) game_log_window.form.set_visible(false);
    }
};

TEST(RtfText, EscapesBackslashesAndBracesButNotSecondBytes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"C:\\Users\\a", "C:\\\\Users\\\\a"},
        {"{\"k\": [1]}", "\\{\"k\": [1]\\}"},
        {"\\par", "\\\\par"},
        // Second bytes 0x5C, 0x7B, 0x7D belong to their character.
        {"\x95\x5C\x95\x7B\x95\x7D", "\\'95\\'5c\\'95\\'7b\\'95\\'7d"},
        {"中\\文{", "\\'d6\\'d0\\\\\\'ce\\'c4\\{"},
        {"a\xD6", "a\\'d6"},  // a lone first byte at the end
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(launch::escape_rtf_text(c.in), c.out) << c.in;
}

TEST(RtfText, TurnsCrLfIntoParagraphsAndDropsTheLastOne) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"line\r\n", "line\\par"},
        {"one\r\ntwo", "one\\par\r\ntwo"},
        {"one\r\ntwo\r\n", "one\\par\r\ntwo\\par"},
        {"\r\n\r\n", "\\par\r\n\\par"},
        {"lf\nonly\r", "lf\nonly\r"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(launch::log_paragraphs(c.in), c.out) << c.in;
}

TEST_F(GameLogWindowTest, OpeningShowsOnlyTheBannerAndZeroCounters) {
    launch::append_output_line("before\r\n");
    launch::append_error_line("before\r\n");
    EXPECT_EQ(launch::log_line_count, 1);
    launch::open_game_log_window();
    expect_counts(0, 0);
    EXPECT_EQ(view().plain_text(), kBanner);
    EXPECT_EQ(view().color_at(0), kGrey);
}

TEST_F(GameLogWindowTest, ShowsOutputGreyAndErrorsRedWithTheirTextIntact) {
    launch::on_game_stdout("C:\\Games\\.minecraft {\"a\": 1}\r\n");
    launch::on_game_stderr("错误：\x95\x5C\x95\x7B\x95\x7D\r\n");
    launch::on_game_stdout("two\r\nlines\r\n");
    launch::on_game_stdout(nullptr);
    EXPECT_EQ(log_body(),
              as_paragraphs("C:\\Games\\.minecraft {\"a\": 1}\r\n错误：\x95\x5C\x95\x7B\x95\x7D\r\ntwo\r\nlines\r\n"));
    Colored c = colored_text();
    EXPECT_EQ(c.grey, as_paragraphs("C:\\Games\\.minecraft {\"a\": 1}\r\ntwo\r\nlines\r\n"));
    EXPECT_EQ(c.red, as_paragraphs("错误：\x95\x5C\x95\x7B\x95\x7D\r\n"));
    EXPECT_TRUE(c.other.empty());
    EXPECT_EQ(launch::log_line_count, 3);
    EXPECT_EQ(launch::error_line_count, 1);
    EXPECT_EQ(game_log_window.标签_提示_正常.text(), "3");
    EXPECT_EQ(game_log_window.标签_提示_报错.text(), "1");
}

// What a player reads, from the view's own pixels: the game's ordinary
// output on the log's white at 4.5:1 or more.
TEST_F(GameLogWindowTest, OrdinaryOutputReadsAtFourAndAHalfToOneOnScreen) {
    launch::on_game_stdout("[12:00:00] [Render thread/INFO]: Setting user: Steve\r\n");
    launch::on_game_stdout(nullptr);
    // The output's band (the line below the banner's), read once the view
    // has drawn ink in it. The capture is of the whole view, its border
    // included: the band moves by the client area's offset.
    POINTL at{}, banner{};
    SendMessageW(view().handle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), static_cast<LPARAM>(kBannerLine.size()));
    SendMessageW(view().handle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&banner), 0);
    ASSERT_GT(at.y, banner.y) << "the output does not start a line of its own below the banner";
    ASSERT_EQ(at.x, banner.x) << "the output does not start at the line's start";
    RECT frame{};
    GetWindowRect(view().handle(), &frame);
    POINT origin{0, 0};
    ClientToScreen(view().handle(), &origin);
    const LONG left = at.x + origin.x - frame.left, top = at.y + origin.y - frame.top;
    uitest::Ink ink;
    ASSERT_TRUE(waits::until("the line to show", [&] {
        uitest::Shot shot;
        if (!uitest::capture(view().handle(), shot)) return false;
        ink = uitest::ink_in(shot, RECT{left, top, shot.width * 3 / 5, top + 11});
        return ink.best > 1.2;
    }));
    EXPECT_EQ(uitest::hex(ink.ground), "#FFFFFF") << "the log's ground";
    EXPECT_GE(ink.best, 4.5) << "the ordinary text " << uitest::hex(ink.strongest) << " on " << uitest::hex(ink.ground);
}

// Every colour of the log's table, as the view shows a line in it: 4.5:1
// or more on the log's white in its 7.5-point face (its red read at 4.0:1,
// its yellows at 1.64:1 and 1.07:1). The table keeps its ten colours, for
// whatever text is shown in them. Then a game's output as a player sees it
// in the window (the screenshot under docs/screenshots).
TEST_F(GameLogWindowTest, EveryColourOfTheTableReadsOnScreen) {
    for (int colour = 1; colour <= 10; ++colour) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        launch::clear_game_log();
        const int before = view().text_length();
        ASSERT_TRUE(view().append_rtf(std::string(launch::kGameLogHeader) + "\\par\\cf" + std::to_string(colour) +
                                      " [12:34:56] [Render thread/WARN]: Missing sound for event WWWWW}"));
        // The second line's band: where its first character is drawn, once
        // the view has painted it.
        POINTL at{};
        SendMessageW(view().handle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), before + 1);
        ASSERT_GT(at.y, 0) << "the line is not below the banner";
        uitest::Ink ink;
        ASSERT_TRUE(waits::until("the line to show", [&] {
            uitest::Shot shot;
            if (!uitest::capture(view().handle(), shot)) return false;
            ink = uitest::ink_in(shot, RECT{2, static_cast<LONG>(at.y), shot.width * 3 / 5, static_cast<LONG>(at.y) + 11});
            return ink.best > 1.2;
        }));
        EXPECT_EQ(uitest::hex(ink.ground), "#FFFFFF") << "the log's ground";
        EXPECT_GE(ink.best, 4.5) << uitest::hex(ink.strongest) << " on " << uitest::hex(ink.ground);
        EXPECT_GE(ink.strong_pixels, 20) << "hardly any of the line reads";
    }

    launch::open_game_log_window();
    const char* lines[] = {
        "[12:34:20] [main/INFO]: Loading Minecraft 1.20.1 with Fabric Loader 0.14.21\r\n",
        "[12:34:21] [main/INFO]: Environment: authHost='https://authserver.mojang.com'\r\n",
        "[12:34:23] [Render thread/INFO]: Setting user: Steve\r\n",
        "[12:34:24] [Render thread/INFO]: Backend library: LWJGL version 3.3.1\r\n",
        "[12:34:26] [Render thread/INFO]: Reloading ResourceManager: vanilla, fabric\r\n",
        "[12:34:28] [Worker-Main-3/INFO]: Found unifont_all_no_pua-15.0.06.hex, loading\r\n",
        "[12:34:29] [Render thread/INFO]: 加载资源包 C:\\Games\\.minecraft\\resourcepacks\\pack18.zip\r\n",
        "[12:34:30] [Render thread/INFO]: Sound engine started\r\n",
        "[12:34:31] [Render thread/INFO]: Created: 1024x512x4 minecraft:textures/atlas/blocks.png-atlas\r\n",
    };
    for (int i = 0; i < 3; ++i) {
        for (const char* line : lines) launch::on_game_stdout(line);
        launch::on_game_stderr("java.lang.IllegalStateException: 纹理 {24} 加载失败 C:\\Games\\.minecraft\r\n");
    }
    launch::flush_game_log();
    // Drawn now, the log and its panel with it, before the capture reads it.
    const HWND window = game_log_window.form.handle();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The window's client area: its frame is the system's to draw, and a
    // display without a window manager draws none (black bands).
    std::vector<std::uint32_t> whole;
    int whole_width = 0, whole_height = 0;
    ASSERT_TRUE(kit::testing::capture_window(window, whole, whole_width, whole_height));
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const int left = origin.x - frame.left, top = origin.y - frame.top;
    const int width = client.right, height = client.bottom;
    ASSERT_LE(left + width, whole_width);
    ASSERT_LE(top + height, whole_height);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(whole[static_cast<size_t>(top + y) * whole_width + left + x]);
    const std::string folder = testenv::binary_folder() + "\\screenshots";
    CreateDirectoryW(platform::to_wide(folder).c_str(), nullptr);
    EXPECT_TRUE(kit::testing::save_png(pixels, width, height, folder + "\\game-log-window.png"));
    // No band of the window stays black: every column and row shows its
    // white, its panel or its text.
    uitest::Shot shot{pixels, width, height};
    int black_rows = 0;
    for (int y = 0; y < height; ++y) {
        int black = 0;
        for (int x = 0; x < width; ++x) black += shot.at(x, y) == 0 ? 1 : 0;
        if (black > width / 2) ++black_rows;
    }
    EXPECT_EQ(black_rows, 0) << "rows of the window show black";
}

TEST_F(GameLogWindowTest, PiecesSplitBetweenChunksAreJoined) {
    // A double-byte character and a CR LF, each cut in two by the reads.
    launch::on_game_stdout("ab\xD6");
    launch::on_game_stderr("err \xB4");
    launch::on_game_stdout("\xD0" "cd\r");
    launch::on_game_stderr("\xED\r\n");
    launch::on_game_stdout("\nnext");
    Colored c = colored_text();
    EXPECT_EQ(c.grey, L"ab中cd\r");  // "next" waits for its line's end
    EXPECT_EQ(c.red, L"err 错\r");
    launch::on_game_output_end(launch::GAME_STDOUT);
    EXPECT_EQ(colored_text().grey, L"ab中cd\rnext\r");
    EXPECT_EQ(launch::log_line_count, 3);  // each chunk counts once
    EXPECT_EQ(launch::error_line_count, 2);
}

// The log's lines as the view holds them (its paragraphs after the
// banner), each with its one colour, or kNoColor when it has several.
struct ShownLine {
    std::wstring text;
    COLORREF color;
    bool operator==(const ShownLine& o) const { return text == o.text && color == o.color; }
};
void PrintTo(const ShownLine& l, std::ostream* os) {
    *os << platform::from_wide(l.text) << " (" << std::hex << l.color << std::dec << ")";
}
std::vector<ShownLine> shown_lines() {
    const std::wstring text = view().plain_text();
    const std::vector<COLORREF> colors = view().colors(0, static_cast<int>(text.size()));
    std::vector<ShownLine> out;
    size_t start = kBannerLine.size();
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] != L'\r') continue;
        ShownLine line{text.substr(start, i - start), i > start ? colors[start] : platform::kNoColor};
        for (size_t k = start; k < i; ++k)
            if (colors[k] != line.color) line.color = platform::kNoColor;
        out.push_back(line);
        start = i + 1;
    }
    if (start < text.size()) out.push_back({text.substr(start) + L"<no end>", platform::kNoColor});
    return out;
}

// Each stream's lines show whole, in the order their ends came, however
// the reads cut them; a line without its end shows once its stream ends.
TEST_F(GameLogWindowTest, EachStreamsLinesShowWholeInTheOrderTheyEnded) {
    auto out = [](const char* t) { launch::on_game_stdout(t); };
    auto err = [](const char* t) { launch::on_game_stderr(t); };
    out("hello wor");
    err("error one\r\nerror t");
    out("ld\r\nnext ");
    err("wo\r\n");
    out("line\r\n");
    // LF alone and CR alone end lines too; a CR at a read's end waits for
    // the LF that may follow it.
    out("lf\nonly\rcr\r");
    out("\nafter the pair\r\n");
    // A two-byte character cut by the reads; a first byte before a line's
    // end, or at the stream's end, shows as "?".
    err("ab\xD6");
    err("\xD0" "cd\r\nbad \xD6\r\n");
    out("the last words");
    err("cut inside \xE4");
    const std::vector<ShownLine> before_end = {
        {L"error one", kRed}, {L"hello world", kGrey}, {L"error two", kRed},   {L"next line", kGrey},
        {L"lf", kGrey},       {L"only", kGrey},        {L"cr", kGrey},         {L"after the pair", kGrey},
        {L"ab中cd", kRed},    {L"bad ?", kRed},
    };
    EXPECT_EQ(shown_lines(), before_end);
    launch::on_game_output_end(launch::GAME_STDERR);
    launch::on_game_output_end(launch::GAME_STDOUT);
    launch::on_game_output_end(launch::GAME_STDOUT);  // nothing left: nothing shows
    std::vector<ShownLine> after_end = before_end;
    after_end.push_back({L"cut inside ?", kRed});
    after_end.push_back({L"the last words", kGrey});
    EXPECT_EQ(shown_lines(), after_end);
    // Each read counts once, whole lines or not.
    EXPECT_EQ(launch::log_line_count, 6);
    EXPECT_EQ(launch::error_line_count, 5);
}

// A game that writes one line of a megabyte to its error stream, in reads
// of 256 bytes, with its ordinary output going on meanwhile: the view shows
// it in lines of 16 KB (one paragraph of a megabyte would hold the window
// for minutes while the view wraps it), each whole, red, in order, and
// nothing of the ordinary output inside one. It runs in a process of its
// own: the megabyte it frees would slow every log test after it by minutes
// under the heap checks.
TEST(GameLogWindowTestAlone, AMegabyteLineShowsInLinesTheViewCanHold) {
    EXPECT_TRUE(testenv::passes_in_a_process_of_its_own("GameLogWindowTest.DISABLED_AMegabyteLine"));
}

TEST_F(GameLogWindowTest, DISABLED_AMegabyteLine) {
    std::string line;
    for (int i = 0; line.size() < (1u << 20); ++i) line += "at 方块{" + std::to_string(i) + "}\\ ";
    std::thread([&] {
        for (size_t at = 0; at < line.size(); at += 256) {
            launch::on_game_stderr(line.substr(at, 256).c_str());
            if (at % (64 * 256) == 0) launch::on_game_stdout(("out " + std::to_string(at) + "\r\n").c_str());
        }
        launch::on_game_stderr("\r\n");
    }).join();
    launch::flush_game_log();
    std::wstring red;
    int greys = 0, reds = 0;
    for (const ShownLine& l : shown_lines()) {
        ASSERT_TRUE(l.color == kGrey || l.color == kRed) << "a line of both streams";
        if (l.color == kGrey) {
            EXPECT_EQ(l.text.rfind(L"out ", 0), 0u);
            ++greys;
        } else {
            EXPECT_LE(l.text.size(), 16u * 1024u);
            red += l.text;
            ++reds;
        }
    }
    EXPECT_TRUE(red == widen(line)) << "the long line's pieces do not make it whole";
    EXPECT_GE(reds, static_cast<int>(line.size() / (16 * 1024)));
    EXPECT_EQ(greys, static_cast<int>((line.size() + 64 * 256 - 1) / (64 * 256)));
}

TEST_F(GameLogWindowTest, ReaderThreadsAppendWithoutWaitingForTheWindow) {
    constexpr int kChunks = 300;
    std::atomic<int> done{0};
    auto reader = [&](bool error) {
        for (int i = 0; i < kChunks; ++i) {
            std::string line = (error ? "err " : "out ") + std::to_string(i) + "\r\n";
            error ? launch::on_game_stderr(line.c_str()) : launch::on_game_stdout(line.c_str());
        }
        ++done;
    };
    std::thread out(reader, false), err(reader, true);
    // The readers never wait for the window thread: they finish while it
    // does not pump at all.
    EXPECT_TRUE(waits::until_unpumped("the readers to finish, the window thread not pumping", [&] { return done == 2; }));
    out.join();
    err.join();
    ASSERT_TRUE(waits::until("every chunk to be counted",
                           [] { return launch::log_line_count == kChunks && launch::error_line_count == kChunks; }));
    std::string want_out, want_err;
    for (int i = 0; i < kChunks; ++i) {
        want_out += "out " + std::to_string(i) + "\r\n";
        want_err += "err " + std::to_string(i) + "\r\n";
    }
    Colored c = colored_text();
    EXPECT_EQ(c.grey, as_paragraphs(want_out));
    EXPECT_EQ(c.red, as_paragraphs(want_err));
    EXPECT_EQ(game_log_window.标签_提示_正常.text(), std::to_string(kChunks));
    EXPECT_EQ(game_log_window.标签_提示_报错.text(), std::to_string(kChunks));
}

// The colour of every character from..to-1 when they share one, else
// kNoColor: one question to the view per range.
COLORREF uniform_color(int from, int to) {
    HWND h = view().handle();
    SendMessageW(h, WM_SETREDRAW, FALSE, 0);
    CHARRANGE range{from, to};
    SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof(cf);
    SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    if (!(cf.dwMask & CFM_COLOR)) return platform::kNoColor;
    return (cf.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : cf.crTextColor;
}

// A line as a busy game prints it, with the characters the view must
// escape; about 250 bytes.
std::string busy_line(const char* stream, int i) {
    std::string line = std::string(stream) + " " + std::to_string(i) + " {model} C:\\mods\\pack.jar ";
    line.append(240 - line.size(), '.');
    return line + "\r\n";
}

TEST_F(GameLogWindowTest, ABacklogLargerThanOneInsertionKeepsOrderColoursAndCounts) {
    // About 400 KB from both readers at once, far more than the view takes
    // in one insertion: it is shown in several, nothing lost or reordered.
    constexpr int kOut = 1200, kErr = 400;
    auto reader = [](const char* stream, int count, bool error) {
        for (int i = 0; i < count; ++i) {
            std::string line = busy_line(stream, i);
            error ? launch::on_game_stderr(line.c_str()) : launch::on_game_stdout(line.c_str());
        }
    };
    std::thread out(reader, "out", kOut, false), err(reader, "err", kErr, true);
    out.join();
    err.join();
    ASSERT_TRUE(waits::until("every line to be counted",
                           [] { return launch::log_line_count == kOut && launch::error_line_count == kErr; },
                           120000));
    expect_counts(kOut, kErr);

    // Line by line: each stream's lines in their order, each in its colour.
    const std::wstring text = view().plain_text();
    ASSERT_EQ(text.compare(0, kBannerLine.size(), kBannerLine), 0);
    int next[2] = {0, 0};
    size_t at = kBannerLine.size();
    int bad_colors = 0;
    while (at < text.size()) {
        size_t end = text.find(L'\r', at);
        ASSERT_NE(end, std::wstring::npos) << "an unfinished line at " << at;
        const bool error = text.compare(at, 4, L"err ") == 0;
        const int i = next[error ? 1 : 0]++;
        std::string want = busy_line(error ? "err" : "out", i);
        ASSERT_EQ(text.substr(at, end - at), widen(want.substr(0, want.size() - 2))) << "line " << i;
        if (uniform_color(static_cast<int>(at), static_cast<int>(end + 1)) != (error ? kRed : kGrey)) ++bad_colors;
        at = end + 1;
    }
    EXPECT_EQ(next[0], kOut);
    EXPECT_EQ(next[1], kErr);
    EXPECT_EQ(bad_colors, 0);
    // The check itself tells colours apart.
    EXPECT_EQ(uniform_color(static_cast<int>(kBannerLine.size()), static_cast<int>(text.size())), platform::kNoColor);

    // A clear of the long log leaves the view where it was, with the
    // banner only, and the next output lands in it.
    const platform::Place before = view().place();
    launch::clear_game_log();
    EXPECT_EQ(view().plain_text(), kBanner);
    const platform::Place after = view().place();
    EXPECT_EQ(std::make_tuple(after.left, after.top, after.width, after.height),
              std::make_tuple(before.left, before.top, before.width, before.height));
    EXPECT_TRUE(IsWindowVisible(view().handle()));
    launch::on_game_stderr("after the clear\r\n");
    EXPECT_EQ(colored_text().red, L"after the clear\r");
    EXPECT_EQ(launch::error_line_count, kErr + 1);
}

TEST_F(GameLogWindowTest, ClearingWithOutputStillQueuedCountsItAndDrawsNone) {
    // The window thread does not pump while a reader hands over a burst.
    std::thread([] {
        for (int i = 0; i < 500; ++i) launch::on_game_stdout(busy_line("out", i).c_str());
        launch::on_game_stderr("late error\r\n");
    }).join();
    launch::clear_game_log();
    expect_counts(500, 1);
    EXPECT_EQ(view().plain_text(), kBanner);
    // Nothing of it turns up later either: a line written after the clear
    // shows alone (the burst's wake-up, still posted, comes first).
    EXPECT_EQ(view().plain_text(), kBanner);
    std::thread([] { launch::on_game_stdout("after\r\n"); }).join();
    ASSERT_TRUE(waits::until("the line written after the clear to show", [] { return !log_body().empty(); }));
    EXPECT_EQ(log_body(), L"after\r");
}

TEST_F(GameLogWindowTest, ClearingKeepsTheCounters) {
    launch::on_game_stdout("a\r\n");
    launch::on_game_stderr("b\r\n");
    launch::clear_game_log();
    EXPECT_EQ(view().plain_text(), kBanner);
    EXPECT_EQ(launch::log_line_count, 1);
    EXPECT_EQ(launch::error_line_count, 1);
    EXPECT_EQ(game_log_window.标签_提示_正常.text(), "1");
}

TEST_F(GameLogWindowTest, ClickingTheClearLabelClears) {
    launch::on_game_stdout("a\r\n");
    HWND label = game_log_window.标签_清除日志.handle();
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(view().plain_text(), kBanner);
}

TEST_F(GameLogWindowTest, ACloseRequestOnlyHidesAndOutputStillCounts) {
    SendMessageW(game_log_window.form.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(game_log_window.loaded());
    EXPECT_FALSE(game_log_window.form.visible());
    std::thread([] { launch::on_game_stderr("hidden\r\n"); }).join();
    ASSERT_TRUE(waits::until("the hidden window's error count to reach 1", [] { return launch::error_line_count == 1; }));
    EXPECT_EQ(colored_text().red, L"hidden\r");
    // While a game runs the title timer keeps running, hidden or not, and
    // its tick after the game's end shows the end.
    program::game_pid = static_cast<int32_t>(GetCurrentProcessId());
    launch::refresh_game_monitor_title();
    game_log_window.form.set_text("stale");
    ASSERT_TRUE(waits::until("the title timer to set the title again",
                           [] { return game_log_window.form.text() != "stale"; }));
    EXPECT_EQ(game_log_window.form.text(), "Tavro 游戏监控 游戏进程PID:" + std::to_string(GetCurrentProcessId()));
    program::game_pid = 0;
    ASSERT_TRUE(waits::until("the title timer to show the end",
                           [] { return game_log_window.form.text() == "Tavro 游戏监控 游戏进程已结束"; }));
    launch::open_game_log_window();
    EXPECT_TRUE(game_log_window.form.visible());
    EXPECT_EQ(launch::error_line_count, 0);
    EXPECT_EQ(view().plain_text(), kBanner);
}

TEST_F(GameLogWindowTest, HasNoIconsTheDialogFrameAndKeepsItsSizeLimits) {
    HWND w = game_log_window.form.handle();
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE), 0x10101);
    EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_SMALL, 0), 0);

    SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 700);
    EXPECT_EQ(r.bottom - r.top, 400);
    SetWindowPos(w, nullptr, 0, 0, 100000, 100000, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(w, &r);
    EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));

    // Lifting the limit takes effect at the next message.
    SetPropW(w, L"Cancel the limit", reinterpret_cast<HANDLE>(1));
    SendMessageW(w, WM_NULL, 0, 0);
    EXPECT_EQ(GetPropW(w, L"Limit size"), nullptr);
    SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(w, &r);
    EXPECT_LT(r.right - r.left, 700);
    game_log_window.on_created();  // back as the program has it
}

TEST_F(GameLogWindowTest, LaysTheControlsOutOnEverySizeChange) {
    HWND w = game_log_window.form.handle();
    SetWindowPos(w, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
    const int cw = game_log_window.form.client_width(), ch = game_log_window.form.client_height();
    platform::Place v = view().place(), p = game_log_window.外形框_操作区.place(),
                    b = game_log_window.超级按钮_结束游戏进程.place();
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 0);
    EXPECT_EQ(v.width, cw - 160);
    EXPECT_EQ(v.height, ch);
    EXPECT_EQ(p.left, cw - 160);
    EXPECT_EQ(p.width, 160);
    EXPECT_EQ(p.height, ch);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, ch - 56);
    EXPECT_EQ(b.width, 160);
    EXPECT_EQ(b.height, 56);
}

// The rich edit (and its library) is made when first needed: a loaded,
// hidden window without output has none; the first output, or the first
// showing, makes it with the banner, laid out beside the panel.
TEST(GameLogWindowView, IsMadeWhenFirstNeeded) {
    launch::init_launch_globals();
    program::game_pid = 0;
    auto& raw = game_log_window.超级编辑框_日志_日志输出;
    auto reload = [&] {
        game_log_window.form.destroy();
        // What was posted to the window before it went is dispatched.
        ASSERT_TRUE(waits::posted_dispatched());
        raw.destroy();
        ASSERT_TRUE(game_log_window.load());
        EXPECT_FALSE(game_log_window.form.visible());
        EXPECT_FALSE(raw.exists()) << "no view before it is needed";
    };
    reload();
    const long before = launch::log_line_count;
    launch::append_output_line("hello\r\n");
    ASSERT_TRUE(waits::until("the line to be counted", [&] { return launch::log_line_count > before; }));
    ASSERT_TRUE(raw.exists());
    EXPECT_EQ(raw.plain_text(), kBannerLine + as_paragraphs("hello\r\n"));

    reload();
    game_log_window.form.set_visible(true);
    ASSERT_TRUE(raw.exists());
    EXPECT_EQ(raw.plain_text(), kBanner);
    EXPECT_EQ(raw.place().width, game_log_window.form.client_width() - 160);
    EXPECT_EQ(raw.place().height, game_log_window.form.client_height());
    game_log_window.form.set_visible(false);
}

// A stand-in game that lives until it is ended, started the way the launch
// starts one.
class RunningGame : public GameLogWindowTest {
protected:
    void SetUp() override {
        GameLogWindowTest::SetUp();
        switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "60000");
        folder_ = testenv::temp_folder("game");
        pid_ = process_.start_process(quoted_javaw(), folder_, SW_HIDE);
        ASSERT_GT(pid_, 0);
        launch::game_process = &process_;
        program::game_pid = launch::current_game_pid();
    }
    void TearDown() override {
        if (HANDLE h = process_.process_handle()) TerminateProcess(h, 0);
        process_.close_pipes();
        GameLogWindowTest::TearDown();
    }
    std::string title() const { return game_log_window.form.text(); }

    fakes::Switches switches_;
    launch::GameProcess process_;
    std::string folder_;
    int32_t pid_ = 0;
};

// The title follows at the title timer's next tick.
TEST_F(RunningGame, TheKillButtonEndsTheGameAndTheTitleFollows) {
    EXPECT_EQ(program::game_pid, pid_);
    launch::refresh_game_monitor_title();
    EXPECT_EQ(title(), "Tavro 游戏监控 游戏进程PID:" + std::to_string(pid_));
    EXPECT_TRUE(game_log_window.超级按钮_结束游戏进程.visible());

    SendMessageW(game_log_window.超级按钮_结束游戏进程.handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.process_handle(), 60000), WAIT_OBJECT_0)
        << "waited 60 s for the game to end";
    ASSERT_TRUE(waits::until("the title to say the game has ended",
                           [&] { return title() == "Tavro 游戏监控 游戏进程已结束"; }))
        << "the title: " << title();
    EXPECT_FALSE(game_log_window.超级按钮_结束游戏进程.visible());
}

TEST_F(RunningGame, TheKillButtonNeverEndsAProcessTheLaunchDidNotStart) {
    // Another process under the id the window knows (as when an id is
    // reused): the button must not touch it.
    launch::GameProcess other;
    const int32_t other_pid = other.start_process(quoted_javaw(), folder_, SW_HIDE);
    ASSERT_GT(other_pid, 0);
    program::game_pid = other_pid;
    launch::kill_game_process();
    EXPECT_EQ(WaitForSingleObject(other.process_handle(), 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(process_.process_handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(other.process_handle(), 0);
    other.close_pipes();
}

TEST_F(GameLogWindowTest, WithoutAGameTheTitleSaysEndedAndTheButtonHides) {
    program::game_pid = 0;
    launch::refresh_game_monitor_title();
    EXPECT_EQ(game_log_window.form.text(), "Tavro 游戏监控 游戏进程已结束");
    EXPECT_FALSE(game_log_window.超级按钮_结束游戏进程.visible());
}

// Output routines that count their chunks on the way to the window.
std::atomic<int> out_chunks{0}, err_chunks{0};
void counting_stdout(const char* text) {
    ++out_chunks;
    launch::on_game_stdout(text);
}
void counting_stderr(const char* text) {
    ++err_chunks;
    launch::on_game_stderr(text);
}

// Starts the stand-in game as the launch does, with its two readers, and
// waits until both have read their stream to its end and the window has
// taken all they handed over.
::testing::AssertionResult run_to_the_end(launch::GameProcess& process) {
    if (process.start_process(quoted_javaw(), testenv::temp_folder("run"), SW_HIDE) <= 0)
        return ::testing::AssertionFailure() << "the stand-in game did not start";
    launch::stdout_reader_thread = launch::start_reader_thread(launch::read_game_stdout_loop);
    launch::stderr_reader_thread = launch::start_reader_thread(launch::read_game_stderr_loop);
    HANDLE readers[2] = {launch::stdout_reader_thread, launch::stderr_reader_thread};
    ::testing::AssertionResult ended = waits::until(
        "both reader threads to end", [&] { return WaitForMultipleObjects(2, readers, TRUE, 0) == WAIT_OBJECT_0; });
    launch::flush_game_log();
    return ended;
}

TEST_F(GameLogWindowTest, AWholeGameRunShowsEveryByteInItsColour) {
    fakes::Switches switches;
    launch::GameProcess process;
    launch::game_process = &process;
    // Counted from this run's start (the program may have run the test before).
    out_chunks = 0;
    err_chunks = 0;
    launch::set_output_handlers(counting_stdout, counting_stderr);
    ASSERT_TRUE(run_to_the_end(process));

    Colored c = colored_text();
    EXPECT_EQ(c.grey, as_paragraphs(fakes::expected_stdout()));
    EXPECT_EQ(c.red, as_paragraphs(fakes::expected_stderr()));
    EXPECT_TRUE(c.other.empty());
    EXPECT_EQ(launch::log_line_count, out_chunks.load());
    EXPECT_EQ(launch::error_line_count, err_chunks.load());
    EXPECT_GT(out_chunks.load(), 3);  // more than one read per burst
    process.close_pipes();
    launch::set_output_handlers(nullptr, nullptr);
}

// A game that writes its two streams at once, each line in pieces, the
// other stream's pieces between them: every line shows whole and in its
// own colour, in the view and on the screen, and each stream's last line,
// written without its end, shows once the game has ended.
TEST_F(GameLogWindowTest, AGameWritingBothStreamsAtOnceShowsEachLineWhole) {
    fakes::Switches switches;
    switches.set("TAVRO_FAKE_INTERLEAVE", "1");
    launch::GameProcess process;
    launch::game_process = &process;
    launch::set_output_handlers(launch::on_game_stdout, launch::on_game_stderr);
    ASSERT_TRUE(run_to_the_end(process));
    process.close_pipes();
    launch::set_output_handlers(nullptr, nullptr);

    auto lines_of = [](std::string text) {
        std::vector<std::wstring> out;
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            out.push_back(widen(text.substr(start, at - start)));
        out.push_back(widen(text.substr(start)));
        return out;
    };
    std::string err_text = fakes::interleaved_stderr();
    err_text.back() = '?';  // the first byte of a character, and nothing after it
    std::vector<std::wstring> grey, red, mixed;
    for (const ShownLine& l : shown_lines())
        (l.color == kGrey ? grey : l.color == kRed ? red : mixed).push_back(l.text);
    EXPECT_EQ(mixed, std::vector<std::wstring>{}) << "lines of both streams in one";
    EXPECT_EQ(grey, lines_of(fakes::interleaved_stdout()));
    EXPECT_EQ(red, lines_of(err_text));

    // On the screen: every line of text the view shows is grey or red, never
    // both (a long line may take two rows, each of its one colour).
    RedrawWindow(view().handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    uitest::Shot shot;
    ASSERT_TRUE(waits::until("the view to draw its lines", [&] {
        if (!uitest::capture(view().handle(), shot)) return false;
        int inked = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 4; x < 400; ++x) inked += shot.at(x, y) != 0xFFFFFF;
        return inked > 1000;
    }));
    const std::string folder = testenv::binary_folder() + "\\screenshots";
    CreateDirectoryW(widen(folder).c_str(), nullptr);
    EXPECT_TRUE(kit::testing::save_png(shot.pixels, shot.width, shot.height, folder + "\\game-log-two-streams.png"));
    const int width = shot.width - 24;  // left of the view's scroll bar
    int rows = 0, grey_rows = 0, red_rows = 0;
    // Inside the view's frame: rows of ink between rows of white.
    for (int y = 3; y < shot.height - 3;) {
        int reds = 0, greys = 0, top = y;
        for (; y < shot.height - 3; ++y) {
            int ink = 0;
            for (int x = 4; x < width; ++x) {
                const std::uint32_t p = shot.at(x, y);
                const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
                if (p == 0xFFFFFF) continue;
                ++ink;
                if (r - g > 40 && std::abs(g - b) < 24) ++reds;
                else if (std::max({r, g, b}) - std::min({r, g, b}) < 12 && r < 230) ++greys;
            }
            if (ink == 0) break;
        }
        ++y;
        if (reds + greys == 0) continue;
        ++rows;
        grey_rows += greys > 0 && reds == 0;
        red_rows += reds > 0 && greys == 0;
        EXPECT_TRUE(reds == 0 || greys == 0)
            << "the row of text at y " << top << " holds " << greys << " grey and " << reds << " red pixels";
    }
    EXPECT_GT(grey_rows, 3);
    EXPECT_GT(red_rows, 3);
    EXPECT_EQ(rows, grey_rows + red_rows);
}

}  // namespace
