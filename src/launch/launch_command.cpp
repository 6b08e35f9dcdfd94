#include "launch/launch_command.h"

#include <climits>
#include <vector>

#include "core/json/json_document.h"
#include "core/script/script_json.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/library.h"
#include "launch/version.h"
#include "launch/detail/version_internal.h"
#include "program/state.h"

namespace launch {

namespace {

constexpr const char* kLabelSuffix = " - VX 2.6.212";
constexpr const char* kBareLabel = "VX 2.6.212";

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

json::JsonDocument read_document(std::string_view id) {
    json::JsonDocument doc;
    doc.parse(read_version_description(id));
    return doc;
}

std::string class_path_of(const std::vector<LibraryEntry>& entries) {
    std::string out;
    for (const LibraryEntry& e : entries) {
        out += e.path;
        out += ';';
    }
    return out;
}

std::string game_arguments_of(const json::ScriptJson& d) {
    std::vector<std::string> list;
    const int n = d.count("arguments.game");
    for (int i = 0; i < n; ++i) {
        const std::string item = "arguments.game[" + std::to_string(i) + "]";
        if (d.type_of(item) == json::SCRIPT_JSON_STRING) list.push_back(d.get_text(item));
    }
    if (list.empty()) {
        // Only rule objects: take the first value of each.
        for (int i = 0; i < n; ++i) {
            const std::string first = "arguments.game[" + std::to_string(i) + "].value[0]";
            if (d.type_of(first) == json::SCRIPT_JSON_STRING) list.push_back(d.get_text(first));
        }
    }
    return util::join_text(list, " ");
}

}  // namespace

RandomTextSource set_random_text_source(RandomTextSource source) {
    RandomTextSource previous = random_source();
    random_source() = source ? source : &default_random_text;
    return previous;
}

std::string quote_argument_always(std::string_view value) {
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

std::string quote_argument(std::string_view value) {
    if (value.empty() || value.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(value);
    return quote_argument_always(value);
}

std::string game_arguments_of_chain(const ChainDescriptions& chain) {
    std::string result;
    for (const json::ScriptJson& d : chain.descriptions) {
        const std::string mc = d.get_text("minecraftArguments");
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

std::string build_launch_command(const LaunchCommandArgs& a) {
    if (a.player_name.empty()) return kErrorNoName;
    if (leading_integer(a.max_heap) <= 512) return kErrorHeap;
    if (!util::file_exists(a.java_path)) return kErrorNoJava;

    const std::string label = a.launcher_label.empty() ? std::string(kBareLabel) : a.launcher_label + kLabelSuffix;

    // The chain's descriptions are read once and serve the arguments and the
    // class path below.
    ChainDescriptions chain;
    read_version_chain(a.version, chain);
    for (const std::string& id : chain.ids) {
        if (read_document(id).has_path("root")) return kErrorMerged;
    }

    const json::JsonDocument d = read_document(a.version);
    const std::string& gf = program::game_folder;
    const std::string game_directory = a.isolation ? gf + "\\versions\\" + a.version : gf;
    const std::string natives = gf + "\\versions\\" + a.version + "\\" + a.version + "-natives";
    const std::string& last = chain.ids.back();
    const std::string jar = gf + "\\versions\\" + last + "\\" + last + ".jar";

    RandomTextSource random = random_source();
    const std::string token = a.access_token.empty() ? util::to_upper_ascii(random(32)) : a.access_token;
    const std::string uuid = a.uuid.empty() ? util::to_upper_ascii(random(32)) : a.uuid;

    std::string after = a.arguments_after.empty() ? std::string() : " " + a.arguments_after;
    const std::string window = !a.window_height.empty() && !a.window_width.empty()
                                   ? "--height " + a.window_height + " --width " + a.window_width
                                   : std::string("--height 480 --width 854");
    after += " " + window;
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
        after += " " + server_part;
    }
    const std::string before = a.arguments_before.empty() ? std::string() : a.arguments_before + " ";

    std::string g = game_arguments_of_chain(chain);
    if (g.empty()) return kErrorNoArguments;

    std::string asset_index = d.get_string("assets");
    if (asset_index.empty()) asset_index = read_document(d.get_string("inheritsFrom")).get_string("assets");
    const std::string main_class = d.get_string("mainClass");

    const std::string legacy_assets = gf + "\\assets\\virtual\\legacy";
    const std::string quoted_label = quote_argument_always(label);
    const std::vector<Placeholder> placeholders = {
        {"${auth_player_name}", false, quote_argument(a.player_name)},
        {"${version_name}", false, quoted_label},
        {"${version_type}", false, quoted_label},
        {"${game_directory}", false, quote_argument_always(game_directory)},
        {"${assets_root}", false, quote_argument_always(gf + "\\assets")},
        {"${game_assets}", true, quote_argument_always(util::file_exists(legacy_assets) ? legacy_assets : gf + "\\assets")},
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

    std::vector<LibraryEntry> libraries;
    launch_entries(chain, LIBRARY_LIST_LIBRARIES, libraries);
    if (a.skip_integrity == 1) {
        std::vector<LibraryEntry> present;
        keep_by_presence(libraries, true, present);
        libraries.swap(present);
    }
    const std::string class_path = class_path_of(libraries);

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
    command += "\" -cp \"";
    command += class_path;
    command += jar;
    command += "\" ";
    command += a.agent_argument;
    command += " ";
    command += quote_argument(main_class);
    command += " ";
    command += after;
    command += " ";
    command += g;

    if (d.has_path("inheritsFrom")) {
        const std::string parent = d.get_string("inheritsFrom");
        // A parent name that could leave the versions folder names no jar.
        if (parent.empty() || is_safe_version_id(parent)) {
            command = " -Dminecraft.client.jar=\"" + gf + "\\versions\\" + parent + "\\" + parent + ".jar\" " +
                      command;
        }
    }

    if (a.batch == 1) return trim_spaces("@echo off\r\n" + batch_escape("\"" + a.java_path + "\" " + command) + "\r\nPAUSE");
    return trim_spaces(command);
}

}  // namespace launch
