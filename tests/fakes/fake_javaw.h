// The stand-in for javaw.exe and the tests that start it share this file:
// the bytes it prints, the environment switches that steer it and the
// format of the record it leaves behind (and, for the tests, the wait for
// that record and the reading of its arguments).
//
// Switches (environment variables, inherited from the launching test):
//   TAVRO_FAKE_RECORD      file to write the record to (none: no record)
//   TAVRO_FAKE_EXIT        exit code (default 0)
//   TAVRO_FAKE_QUIET       1: print nothing
//   TAVRO_FAKE_ECHO_TOKEN  1: print "Session ID is token:<value of --accessToken>" last
//   TAVRO_FAKE_STDIN       1: read one line from standard input and print "stdin: <line>"
//   TAVRO_FAKE_WINDOW_MS   open a visible top-level window after this many ms
//   TAVRO_FAKE_WINDOW_EVENT  with TAVRO_FAKE_WINDOW_MS: the window opens only
//                          once the named event (made by the test) is set,
//                          so that a test sees the state before it in order
//   TAVRO_FAKE_LINGER_MS   stay alive this many ms after printing
//   TAVRO_FAKE_SPAWN_MS    start a quiet copy of itself that inherits the
//                          standard handles and lives this many ms
//   TAVRO_FAKE_HELPER_SAY_EVENT  with TAVRO_FAKE_SPAWN_MS: that copy writes
//                          helper_says() on both standard streams once the
//                          named event (made by the test) is set
//   TAVRO_FAKE_CRASH_MS    after printing, wait this many ms, print
//                          crash_report() on standard error and exit with
//                          TAVRO_FAKE_EXIT (1 when that is 0) before any window
//   TAVRO_FAKE_INTERLEAVE  1: print interleaved_stdout() and
//                          interleaved_stderr() instead, in turns, in the
//                          pieces interleaved_pieces() cuts
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#ifdef TAVRO_FAKE_JAVAW
#include "common/test_env.h"
#endif

namespace fakes {

inline const char* const kSwitches[] = {"TAVRO_FAKE_RECORD",     "TAVRO_FAKE_EXIT",      "TAVRO_FAKE_QUIET",
                                        "TAVRO_FAKE_ECHO_TOKEN", "TAVRO_FAKE_STDIN",     "TAVRO_FAKE_WINDOW_MS",
                                        "TAVRO_FAKE_LINGER_MS",  "TAVRO_FAKE_SPAWN_MS",  "TAVRO_FAKE_CRASH_MS",
                                        "TAVRO_FAKE_WINDOW_EVENT", "TAVRO_FAKE_INTERLEAVE", "TAVRO_FAKE_HELPER_SAY_EVENT"};

// The pause between the two parts of each stream, in ms.
constexpr int kPauseMs = 300;
constexpr const char* kWindowTitle = "Fake Minecraft";
constexpr const wchar_t* kWindowClass = L"TavroFakeGameWindow";

// A run of numbered pieces, mixing two-byte characters, braces and
// backslashes, at least `size` bytes long and ending in CR LF: longer than
// one 256-byte read, so chunk ends fall inside lines and characters.
inline std::string burst(char tag, size_t size) {
    std::string out;
    for (int i = 0; out.size() < size; ++i) {
        out += tag;
        out += std::to_string(i);
        out += "方块{";
        out += tag;
        out += "}\\";
        if (i % 7 == 6) out += "\r\n";
    }
    out += "\r\n";
    return out;
}

inline std::string stdout_part1() {
    return "[fake] stdout begins\r\n"
           "中文输出：游戏已启动\r\n"
           "C:\\Games\\.minecraft\\versions\\1.12.2 {\"braces\": [1, 2]} \\par \\\\server\\share\r\n" +
           burst('o', 1000);
}
// What the helper TAVRO_FAKE_SPAWN_MS starts writes on both streams once
// TAVRO_FAKE_HELPER_SAY_EVENT is set.
inline std::string helper_says() { return "[fake helper] still holding the pipes\r\n"; }

inline std::string stdout_part2() { return "[fake] after pause\r\n" + burst('p', 700) + "[fake] stdout ends\r\n"; }
inline std::string stderr_part1() { return "[fake] stderr begins\r\n错误输出：测试 {err} \\e\r\n" + burst('e', 600); }
inline std::string stderr_part2() { return "[fake] stderr ends\r\n"; }
inline std::string crash_report() {
    return "Exception in thread \"main\" java.lang.NoClassDefFoundError: net/minecraft/client/main/Main\r\n"
           "\tat java.lang.ClassLoader.defineClass1(Native Method)\r\n";
}
// Both streams at once, as a game and its logger write them: lines of
// each stream, the two written in turns, each line in pieces that end
// inside it (inside a two-byte character too). Standard output ends in a
// line without its break; standard error in one cut inside a character
// (the first byte of a UTF-8 "中").
constexpr int kInterleavedLines = 120;
inline std::string interleaved_line(const char* stream, int i) {
    return std::string("[") + stream + " " + std::to_string(i) + "] " + (stream[0] == 'o' ? "信息" : "错误") +
           " {piece} \\path " + std::string(static_cast<size_t>(i % 40), stream[0]);
}
inline std::string interleaved_stdout() {
    std::string out;
    for (int i = 0; i < kInterleavedLines; ++i) out += interleaved_line("out", i) + "\r\n";
    return out + "[out] the last words";
}
inline std::string interleaved_stderr() {
    std::string out;
    for (int i = 0; i < kInterleavedLines; ++i) out += interleaved_line("err", i) + "\r\n";
    return out + "[err] cut inside \xE4";
}
// The text cut into pieces of 5 to 23 bytes, in turn.
inline std::vector<std::string> interleaved_pieces(const std::string& text) {
    std::vector<std::string> pieces;
    for (size_t at = 0, i = 0; at < text.size(); ++i) {
        const size_t n = 5 + (i * 7) % 19;
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}
inline std::string expected_stdout() { return stdout_part1() + stdout_part2(); }
inline std::string expected_stderr() { return stderr_part1() + stderr_part2(); }

// The record: "key=value" items, each ended by a zero byte, in code page 936.
//   cmdline=<GetCommandLineW>  cwd=<current folder>  pid=<id>
//   spawned=<id of the helper TAVRO_FAKE_SPAWN_MS started>
//   arg=<each CommandLineToArgvW item, argv[0] first>
//   cp_count=<class-path entries>  cp_missing=<each entry that does not exist>
struct Record {
    bool found = false;
    std::string command_line;
    std::string working_folder;
    unsigned long pid = 0;
    unsigned long spawned = 0;
    std::vector<std::string> argv;
    int classpath_count = -1;
    std::vector<std::string> classpath_missing;
};

inline Record parse_record(const std::string& bytes) {
    Record r;
    r.found = !bytes.empty();
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        std::string item = bytes.substr(at, end - at);
        at = end + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "cmdline") r.command_line = value;
        else if (key == "cwd") r.working_folder = value;
        else if (key == "pid") r.pid = std::stoul(value);
        else if (key == "spawned") r.spawned = std::stoul(value);
        else if (key == "arg") r.argv.push_back(value);
        else if (key == "cp_count") r.classpath_count = std::stoi(value);
        else if (key == "cp_missing") r.classpath_missing.push_back(value);
    }
    return r;
}

inline std::string narrow(const wchar_t* text, int length = -1) {
    int n = WideCharToMultiByte(936, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(936, 0, text, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
    return out;
}

inline std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

#ifdef TAVRO_FAKE_JAVAW
// Where the build put the stand-in (a Windows path; the build's own path
// may be a Linux one, reached through Wine's Z: drive).
inline std::string javaw_path() {
    std::string s = TAVRO_FAKE_JAVAW;
    std::string out = (!s.empty() && s[0] == '/') ? "Z:" : "";
    for (char c : s) out.push_back(c == '/' ? '\\' : c);
    return out;
}

// The record at `path` once the stand-in has written it whole (the class
// path's count comes last), looked at again after each `step` (a short
// pause, or the test's own message pump) for up to a minute; not found
// when no game wrote one by then.
template <class Step>
Record wait_for_record(const std::string& path, Step step) {
    const ULONGLONG give_up = GetTickCount64() + 60000;
    for (;;) {
        Record r = parse_record(testenv::read_file(path));
        if ((r.found && r.classpath_count >= 0) || GetTickCount64() >= give_up) return r;
        step();
    }
}
inline Record wait_for_record(const std::string& path) {
    return wait_for_record(path, [] { Sleep(20); });
}

// The argument that follows `name` on the game's command line; "" when
// there is none.
inline std::string arg_after(const Record& r, const std::string& name) {
    for (size_t i = 0; i + 1 < r.argv.size(); ++i)
        if (r.argv[i] == name) return r.argv[i + 1];
    return {};
}
#endif

// Sets switches for one test and clears every switch when it ends.
class Switches {
public:
    Switches() { clear(); }
    ~Switches() { clear(); }
    Switches(const Switches&) = delete;
    Switches& operator=(const Switches&) = delete;
    Switches& set(const char* name, const std::string& value) {
        SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
        return *this;
    }
    static void clear() {
        for (const char* name : kSwitches) SetEnvironmentVariableW(widen(name).c_str(), nullptr);
    }
};

}  // namespace fakes
