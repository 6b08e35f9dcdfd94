#include "launch/launch_command.h"

#include <climits>
#include <vector>

#include <windows.h>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/game_paths.h"
#include "launch/library.h"
#include "launch/version.h"
#include "launch/detail/version_internal.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

namespace {

constexpr const char* kLabelSuffix = " - VX 2.6.212";
constexpr const char* kBareLabel = "VX 2.6.212";
constexpr const char* kLauncherVersion = "2.6.212";

std::string default_random_text(int count) { return util::random_text(count); }

RandomTextSource& random_source() {
    static RandomTextSource source = &default_random_text;
    return source;
}

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string trim_spaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// A decimal number at the start of the text (after blanks, with a sign);
// 0 when there is none.
long long leading_integer(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (LLONG_MAX - 9) / 10) {
            value = LLONG_MAX;
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// One pass over the text: a value put in is never searched again, so a
// value that holds a placeholder (a hostile player name holding
// "${auth_access_token}", say) stays exactly what it was.
struct Placeholder {
    std::string_view key;
    bool ignore_case;
    std::string value;
};

bool matches_at(std::string_view text, size_t at, std::string_view key, bool ignore_case) {
    if (text.size() - at < key.size()) return false;
    for (size_t k = 0; k < key.size(); ++k) {
        char a = text[at + k], b = key[k];
        if (ignore_case) {
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    return true;
}

std::string fill_placeholders(std::string_view text, const std::vector<Placeholder>& table) {
    std::string out;
    out.reserve(text.size() + 256);
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '$') {
            const Placeholder* hit = nullptr;
            for (const Placeholder& p : table) {
                if (matches_at(text, i, p.key, p.ignore_case)) {
                    hit = &p;
                    break;
                }
            }
            if (hit) {
                out += hit->value;
                i += hit->key.size();
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// A batch file is read by the command interpreter before the command runs:
// it must see the same command the launcher would start, so '%' is doubled,
// line breaks (which would end the command) become blanks, and the
// interpreter's operators outside its own quoting are escaped.
std::string batch_escape(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 16);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (is_lead_byte(static_cast<unsigned char>(c)) && i + 1 < line.size()) {
            out += c;
            out += line[++i];
            continue;
        }
        switch (c) {
        case '\r':
        case '\n':
            out += ' ';
            continue;
        case '%':
            out += "%%";
            continue;
        case '"':
            quoted = !quoted;
            break;
        case '&':
        case '|':
        case '<':
        case '>':
        case '^':
            if (!quoted) out += '^';
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

std::string class_path_of(const std::vector<LibraryEntry>& entries) {
    std::string out;
    for (const LibraryEntry& e : entries) {
        out += e.path;
        out += ';';
    }
    return out;
}

std::string game_arguments_of(const DescValue& d) {
    std::vector<std::string> list;
    const DescValue& game = d["arguments"]["game"];
    const size_t n = game.size();
    for (size_t i = 0; i < n; ++i) {
        if (game.at(i).is_string()) list.push_back(game.at(i).string());
    }
    if (list.empty()) {
        // Only rule objects: take the first value of each (the engine reads
        // "[0]" of a string value as its first character).
        for (size_t i = 0; i < n; ++i) {
            const DescValue& value = game.at(i)["value"];
            if (value.is_string()) {
                const std::string& v = value.string();
                if (v.empty()) continue;
                const unsigned char c = static_cast<unsigned char>(v[0]);
                list.push_back(v.substr(0, is_lead_byte(c) && v.size() > 1 ? 2 : 1));
            } else if (value.at(0).is_string()) {
                list.push_back(value.at(0).string());
            }
        }
    }
    return util::join_text(list, " ");
}

// Drops every lead byte of code page 936 that no trail byte follows. Such a
// byte (a value cut in the middle of a character) would take the quote or
// blank after it into one character when the command becomes UTF-16, and so
// change where arguments begin and end.
std::string drop_incomplete_characters(std::string text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_lead_byte(c)) {
            const bool paired = i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x40 &&
                                static_cast<unsigned char>(text[i + 1]) <= 0xFE && text[i + 1] != 0x7F;
            if (!paired) continue;
            text[out++] = text[i++];
        }
        text[out++] = text[i];
    }
    text.resize(out);
    return text;
}

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A value that becomes one argument (a name, a token, a path from a
// description) loses its control characters: a NUL would end the command
// line there, a line break or tab would split it, and the game has no use
// for the others. Code page 936 trail bytes are 0x40 and above, so no byte
// of a two-byte character is taken for one.
std::string drop_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!is_control(c)) out += c;
    return out;
}

// What is left in the finished command comes from free command-line text
// (the JVM and extra arguments of the settings, a description's argument
// string): there a line break or any other control character separates,
// as a blank does.
std::string blank_control_characters(std::string text) {
    for (char& c : text)
        if (is_control(c)) c = ' ';
    return text;
}

// Whether the Java executable is a 32-bit program, from its PE header; the
// system's own width when the file does not tell.
bool java_is_32bit(const std::string& java_path) {
    uint64_t size = 0;
    const std::string head = util::read_file_head(java_path, 4096, size);
    if (head.size() >= 0x40 && head[0] == 'M' && head[1] == 'Z') {
        uint32_t pe = 0;
        memcpy(&pe, head.data() + 0x3C, 4);
        if (pe + 6 <= head.size() && head.compare(pe, 4, std::string("PE\0\0", 4)) == 0) {
            uint16_t machine = 0;
            memcpy(&machine, head.data() + pe + 4, 2);
            return machine == 0x014C;  // IMAGE_FILE_MACHINE_I386
        }
    }
    return architecture_text() == "32";
}

// Tokens of a chain's arguments.jvm that apply here, parent's first, each
// one argument: its rules evaluated, its placeholders filled, and the ones
// the launcher's fixed options already give left out.
std::vector<std::string> version_jvm_arguments(const ChainDescriptions& chain, const std::vector<Placeholder>& values,
                                               const std::string& java_path) {
    // The Java's width is read from its file only for a rule that asks.
    int java_32bit = -1;
    auto allowed = [&](const DescValue& rules) {
        const std::vector<LibraryRule> list = rules_of(rules);
        bool asks = false;
        for (const LibraryRule& r : list) asks = asks || !r.os_arch.empty();
        if (asks && java_32bit < 0) java_32bit = java_is_32bit(java_path) ? 1 : 0;
        return rules_allow(list, java_32bit == 1);
    };
    std::vector<std::string> raw;
    for (size_t l = chain.links.size(); l-- > 0;) {
        const DescValue& jvm = chain.links[l].description()["arguments"]["jvm"];
        const size_t n = jvm.size();
        for (size_t i = 0; i < n; ++i) {
            const DescValue& item = jvm.at(i);
            if (item.is_string()) {
                raw.push_back(item.string());
                continue;
            }
            const DescValue& rules = item["rules"];
            if (rules.present() && !allowed(rules)) continue;
            const DescValue& value = item["value"];
            if (value.is_string()) raw.push_back(value.string());
            for (size_t k = 0; k < value.size() && value.is_array(); ++k) {
                if (value.item(k).is_string()) raw.push_back(value.item(k).string());
            }
        }
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string& t = raw[i];
        if ((t == "-cp" || t == "-classpath") && i + 1 < raw.size() && raw[i + 1] == "${classpath}") {
            ++i;
            continue;
        }
        if (t.rfind("-Djava.library.path=", 0) == 0 || t.rfind("-XX:HeapDumpPath=", 0) == 0) continue;
        std::string filled = quote_argument(fill_placeholders(t, values));
        // A property or VM flag given by both descriptions is given once;
        // options with a separate value ("--add-opens", "-p") repeat by design.
        const bool whole = filled.rfind("-D", 0) == 0 || filled.rfind("-X", 0) == 0 || filled.rfind("\"-D", 0) == 0 ||
                           filled.rfind("\"-X", 0) == 0;
        if (whole && util::find_text_item(out, filled) != -1) continue;
        out.push_back(std::move(filled));
    }
    return out;
}

// The log4j configuration the nearest description names, when its file has
// been fetched: without it versions with a vulnerable log4j run with their
// built-in configuration.
std::string logging_argument(const ChainDescriptions& chain) {
    for (const ChainLink& link : chain.links) {
        const DescValue& client = link.description()["logging"]["client"];
        if (!client.present()) continue;
        const std::string argument = client["argument"].text();
        const std::string path = log_config_path(client["file"]["id"].text());
        if (argument.empty() || path.empty() || !util::file_exists(path) || util::is_directory(path)) return {};
        return quote_argument(util::replace_text(argument, "${path}", path, -1, 1, true));
    }
    return {};
}

}  // namespace

RandomTextSource set_random_text_source(RandomTextSource source) {
    RandomTextSource previous = random_source();
    random_source() = source ? source : &default_random_text;
    return previous;
}

std::string quote_argument_always(std::string_view raw) {
    // A half character would join the closing quote when the line becomes
    // UTF-16, and the backslashes before it would be counted wrong.
    const std::string whole = drop_incomplete_characters(drop_control_characters(raw));
    const std::string_view value = whole;
    std::string out = "\"";
    size_t run = 0;  // backslashes just written
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (is_lead_byte(static_cast<unsigned char>(c)) && i + 1 < value.size()) {
            out += c;
            out += value[++i];
            run = 0;
        } else if (c == '\\') {
            out += c;
            ++run;
        } else if (c == '"') {
            // Backslashes before a quote are doubled, and the quote escaped.
            out.append(run + 1, '\\');
            out += c;
            run = 0;
        } else {
            out += c;
            run = 0;
        }
    }
    // Backslashes before the closing quote are doubled too.
    out.append(run, '\\');
    out += '"';
    return out;
}

std::string quote_argument(std::string_view raw) {
    const std::string value = drop_control_characters(raw);
    // A value of control characters only is still one (empty) argument.
    if (value.empty()) return raw.empty() ? std::string() : std::string("\"\"");
    if (value.find_first_of(" \"") == std::string::npos) return drop_incomplete_characters(value);
    return quote_argument_always(value);
}

std::string game_arguments_of_chain(const ChainDescriptions& chain) {
    std::string result;
    for (const ChainLink& link : chain.links) {
        const DescValue& d = link.description();
        const std::string mc = d["minecraftArguments"].text();
        if (!mc.empty() && util::find_text(result, mc) == -1) result += " " + mc;
        const std::string joined = game_arguments_of(d);
        if (!joined.empty() && util::find_text(result, joined) == -1) result += " " + joined;
    }
    return trim_spaces(result);
}

std::string collect_game_arguments(std::string_view version) {
    ChainDescriptions chain;
    read_version_chain(version, chain);
    return game_arguments_of_chain(chain);
}

std::string remove_duplicate_options(std::string_view text) {
    std::string t(text);
    std::vector<std::string> seen;
    size_t i = 0;
    // Bounds follow the text as it shrinks, so nothing past its end is read.
    while (i + 1 < t.size()) {
        if (t[i] != '-' || t[i + 1] != '-') {
            ++i;
            continue;
        }
        const size_t sp = t.find(' ', i);
        if (sp == std::string::npos) {
            // An option at the very end with no value: left as it is.
            i += 2;
            continue;
        }
        std::string name = t.substr(i + 2, sp - i - 2);
        size_t value_length;  // the value and the blank after it
        if (sp + 1 < t.size() && t[sp + 1] == '"') {
            const size_t close = t.find('"', sp + 2);
            value_length = close == std::string::npos ? t.size() - sp - 1 : close - sp + 1;
        } else {
            const size_t next = t.find("--", sp + 1);
            value_length = next == std::string::npos ? t.size() - sp - 1 : next - sp - 1;
        }
        if (util::find_text_item(seen, name) == -1) {
            seen.push_back(std::move(name));
            i += 2;
        } else {
            t.erase(i, name.size() + value_length + 3);
        }
    }
    return t;
}

std::string build_launch_command_of_chain(const LaunchCommandArgs& a, const ChainDescriptions& chain) {
    // A name of control characters only is no name.
    if (drop_control_characters(a.player_name).empty()) return kErrorNoName;
    if (leading_integer(a.max_heap) <= 512) return kErrorHeap;
    if (!util::file_exists(a.java_path)) return kErrorNoJava;

    const std::string label = a.launcher_label.empty() ? std::string(kBareLabel) : a.launcher_label + kLabelSuffix;

    for (const ChainLink& link : chain.links) {
        if (link.document().has_path("root")) return kErrorMerged;
    }

    const json::JsonDocument& d = chain.version().document();
    // The native engine's reading of another description: the chain's own
    // when it is one of them (read once), else the file's.
    json::JsonDocument other;
    auto document_of = [&](const std::string& id) -> const json::JsonDocument& {
        for (const ChainLink& link : chain.links) {
            if (link.id == id && is_safe_version_id(id)) return link.document();
        }
        other = json::JsonDocument();
        other.parse(read_version_description(id));
        return other;
    };
    const std::string game_dir = game_directory(a.version, a.isolation != 0);
    const std::string natives = natives_folder(a.version);
    const std::string jar = version_jar_path(chain.last().id);

    RandomTextSource random = random_source();
    const std::string token = a.access_token.empty() ? util::to_upper_ascii(random(32)) : a.access_token;
    const std::string uuid = a.uuid.empty() ? util::to_upper_ascii(random(32)) : a.uuid;

    // The window size and the server go after the version's own arguments:
    // versions before 1.6 take the player name and the session as bare
    // positional arguments, which options in front of them would take over.
    std::string tail = !a.window_height.empty() && !a.window_width.empty()
                           ? "--height " + a.window_height + " --width " + a.window_width
                           : std::string("--height 480 --width 854");
    if (!a.server.empty()) {
        const std::string host = util::text_before(a.server, ":");
        const std::string port = util::text_after_last(a.server, ":");
        std::string joined;
        for (char c : a.server)
            if (c != ':') joined += c;
        std::string server_part;
        if (!joined.empty()) server_part = " --server " + quote_argument(joined) + " --port 25565";
        if (!host.empty() && !port.empty())
            server_part = " --server " + quote_argument(host) + " --port " + quote_argument(port);
        tail += " " + server_part;
    }
    const std::string before = a.arguments_before.empty() ? std::string() : a.arguments_before + " ";

    std::string g = game_arguments_of_chain(chain);
    if (g.empty()) return kErrorNoArguments;

    std::string asset_index = d.get_string("assets");
    if (asset_index.empty()) asset_index = document_of(d.get_string("inheritsFrom")).get_string("assets");
    // The nearest main class of the chain: a child that names none (most
    // loaders' do) starts with its parent's.
    std::string main_class = d.get_string("mainClass");
    if (main_class.empty() && chain.links.size() > 1) main_class = chain.last().document().get_string("mainClass");

    const std::string legacy_assets = legacy_assets_folder();
    const std::string quoted_label = quote_argument_always(label);
    const std::vector<Placeholder> placeholders = {
        {"${auth_player_name}", false, quote_argument(a.player_name)},
        {"${version_name}", false, quoted_label},
        {"${version_type}", false, quoted_label},
        {"${game_directory}", false, quote_argument_always(game_dir)},
        {"${assets_root}", false, quote_argument_always(assets_folder())},
        {"${game_assets}", true, quote_argument_always(util::file_exists(legacy_assets) ? legacy_assets : assets_folder())},
        {"${assets_index_name}", true, quote_argument(asset_index)},
        {"${auth_uuid}", true, quote_argument(uuid)},
        {"${auth_session}", true, quote_argument(token)},
        {"${auth_access_token}", true, quote_argument(token)},
        {"${user_properties}", true, "{}"},
        {"${user_type}", true, "mojang"},
    };
    // Repeated options are dropped before any value goes in, so that no
    // value (a player name holding "--version", say) can pass for an option.
    g = fill_placeholders(remove_duplicate_options(g), placeholders);
    // A dropped option at the end leaves its blank; the window size follows
    // with one blank, as it would after any other last argument.
    while (!g.empty() && g.back() == ' ') g.pop_back();

    std::vector<LibraryEntry> libraries;
    launch_entries(chain, LIBRARY_LIST_LIBRARIES, libraries);
    if (a.skip_integrity == 1) {
        std::vector<LibraryEntry> present;
        keep_by_presence(libraries, true, present);
        libraries.swap(present);
    }
    const std::string class_path = class_path_of(libraries);

    // The version's own JVM options; each becomes one argument after its
    // values are in, so the values go in raw here.
    const std::vector<Placeholder> jvm_values = {
        {"${natives_directory}", false, natives},
        {"${library_directory}", false, libraries_folder()},
        {"${classpath_separator}", false, ";"},
        {"${version_name}", false, chain.last().id},
        {"${launcher_name}", false, a.launcher_label.empty() ? std::string("VX") : a.launcher_label},
        {"${launcher_version}", false, kLauncherVersion},
        {"${classpath}", false, class_path + jar},
    };
    std::vector<std::string> jvm_extra = version_jvm_arguments(chain, jvm_values, a.java_path);
    std::string logging = logging_argument(chain);
    if (!logging.empty()) jvm_extra.push_back(std::move(logging));

    std::string command;
    command.reserve(1024 + class_path.size() + g.size());
    command += a.jvm_arguments;
    command += " ";
    command += before;
    command += " -XX:+IgnoreUnrecognizedVMOptions -XX:+UseConcMarkSweepGC -Xmx";
    command += a.max_heap;
    command +=
        "m -Dfml.ignoreInvalidMinecraftCertificates=true -Dfml.ignorePatchDiscrepancies=true "
        "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump "
        "-Djava.library.path=\"";
    command += natives;
    command += "\"";
    for (const std::string& option : jvm_extra) {
        command += ' ';
        command += option;
    }
    command += " -cp \"";
    command += class_path;
    command += jar;
    command += "\" ";
    command += a.agent_argument;
    command += " ";
    command += quote_argument(main_class);
    command += " ";
    command += a.arguments_after;
    command += " ";
    command += g;
    command += " ";
    command += tail;

    if (d.has_path("inheritsFrom")) {
        const std::string parent = d.get_string("inheritsFrom");
        // A parent name that could leave the versions folder names no jar;
        // an empty one keeps the plain text it always had.
        if (parent.empty())
            command = " -Dminecraft.client.jar=\"" + versions_folder() + "\\\\.jar\" " + command;
        else if (is_safe_version_id(parent))
            command = " -Dminecraft.client.jar=\"" + version_jar_path(parent) + "\" " + command;
    }

    command = blank_control_characters(drop_incomplete_characters(std::move(command)));
    if (a.batch == 1) return trim_spaces("@echo off\r\n" + batch_escape("\"" + a.java_path + "\" " + command) + "\r\nPAUSE");
    return trim_spaces(command);
}

std::string build_launch_command(const LaunchCommandArgs& a) {
    // The first three checks need no file; a refused launch reads nothing.
    if (drop_control_characters(a.player_name).empty() || leading_integer(a.max_heap) <= 512 || !util::file_exists(a.java_path))
        return build_launch_command_of_chain(a, ChainDescriptions{});
    ChainDescriptions chain;
    read_version_chain(a.version, chain);
    return build_launch_command_of_chain(a, chain);
}

}  // namespace launch
