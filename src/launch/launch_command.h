// The Java command line of a launch: everything after the Java executable.
#pragma once

#include <string>
#include <string_view>

namespace launch {

// The builder's arguments, in their traditional order. Texts are code
// page 936.
struct LaunchCommandArgs {
    std::string version;           // version id (folder under versions)
    std::string java_path;         // full path of the Java executable
    std::string player_name;
    std::string access_token;      // empty for an offline account
    std::string uuid;              // may be empty
    std::string max_heap;          // MB, decimal
    std::string jvm_arguments;     // extra JVM options from the settings
    std::string arguments_before;  // placed after the JVM arguments
    std::string arguments_after;   // extra game arguments before the version's own
    std::string agent_argument;    // a complete -javaagent: option, or empty
    std::string window_height;     // may be empty
    std::string window_width;      // may be empty
    std::string server;            // host, or host:port; may be empty
    int isolation = 0;             // nonzero: the game directory is the version's own folder
    int skip_integrity = 0;        // 1: only library files that exist enter the class path
    std::string launcher_label;    // may be empty
    int batch = 0;                 // 1: batch-file text instead of the bare command
};

// Error texts, returned in this order of testing.
inline constexpr const char* kErrorNoName = "name内没有名字";
inline constexpr const char* kErrorHeap = "你的内存填错了";
inline constexpr const char* kErrorNoJava = "java不存在";
inline constexpr const char* kErrorMerged = "启动核心不支持非官方体启动，若启动则需要转换格式。";
inline constexpr const char* kErrorNoArguments = "取minecraftArguments失败";

// The command text (or batch-file text), or one of the error texts above.
// Every error text is shorter than 71 bytes and every command longer.
std::string build_launch_command(const LaunchCommandArgs& args);

// The game arguments of the version chain joined (each description's once),
// trimmed; "" when there are none.
std::string collect_game_arguments(std::string_view version);

// Keeps the first of repeated "--name value" options and drops the others
// with their values.
std::string remove_duplicate_options(std::string_view text);

// A value as one argument by the rules Windows programs split a command line
// with (CommandLineToArgvW). Control characters are dropped first (a NUL
// would end the command line, a tab or line break split it); then the value
// is unchanged when it holds no space or double quote, otherwise quoted with
// quotes and the backslashes before them escaped. "" stays "", a value of
// control characters only becomes "\"\"".
std::string quote_argument(std::string_view value);
// The same, always enclosed in double quotes.
std::string quote_argument_always(std::string_view value);

// Where the identifiers of a launch without token or uuid come from (32
// characters each). Tests put a fixed source in; returns the previous one.
using RandomTextSource = std::string (*)(int count);
RandomTextSource set_random_text_source(RandomTextSource source);

}  // namespace launch
