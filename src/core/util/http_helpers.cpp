/*
 * Text helpers for the HTTP routines: header lines are split and rejoined at CR LF, cookies are
 * name=value pairs joined by "; ", and URLs are cut by hand into scheme, host with port, and the
 * rest. received_cookies pulls pairs from a reply's headers, and merge_cookies or
 * merge_cookies_compact folds them into earlier pairs through merge_pairs, where a newer pair
 * replaces an older one of the same name. Multibyte text is read as code page 936.
 */
#include "core/util/http_helpers.h"

#include "core/util/http.h"
#include "core/util/detail/http_internal.h"
#include "core/util/text.h"

namespace util {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// New pairs first, then the old ones whose names are new; empty pairs (from
// a trailing separator) carry no cookie and are left out.
std::string merge_pairs(const std::vector<std::string>& old_pairs, const std::vector<std::string>& new_pairs) {
    // Old pairs are checked against everything kept so far, so of several old pairs with one name
    // only the first survives; repeated names among the new pairs are all kept.
    std::vector<std::string> merged;
    for (const auto& p : new_pairs) {
        if (!trim_text(p).empty()) merged.push_back(p);
    }
    for (const auto& p : old_pairs) {
        if (trim_text(p).empty()) continue;
        if (!has_cookie_named(merged, cookie_name(p))) merged.push_back(p);
    }
    std::string joined;
    for (const auto& p : merged) {
        // Dropped only here, after the name check, so a new "name=deleted" pair still removes the
        // old pair of that name: old "a=1; b=2" with new "b=deleted; c=3" gives "c=3; a=1".
        if (ends_with(p, "=deleted")) continue;
        joined += p;
        joined += "; ";
    }
    if (joined.size() >= 2) joined.resize(joined.size() - 2);
    return remove_duplicate_items(joined, "; ");
}

}  // namespace

const char* http_verb_text(int verb, int highest) {
    static const char* const names[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    // Both bounds guard the table, so a `highest` above HTTP_CONNECT cannot index past it; with
    // highest 2, verb 3 (PUT) comes back as "GET".
    if (verb < 0 || verb > highest || verb > HTTP_CONNECT) verb = HTTP_GET;
    return names[verb];
}


std::string capitalize_first(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string normalize_header_names(std::string_view headers) {
    std::vector<std::string> lines;
    for (const auto& line : split_text(headers, "\r\n")) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // Only the name is rewritten; substr(colon) keeps the colon, spacing and value, so
        // "content-type: text/html" becomes "Content-Type: text/html".
        if (name.find('-') != std::string::npos) {
            auto parts = split_text(name, "-");
            for (auto& part : parts) part = capitalize_first(part);
            name = join_text(parts, "-");
        } else {
            name = capitalize_first(name);
        }
        lines.push_back(name + line.substr(colon));
    }
    return join_text(lines, "\r\n");
}

std::string header_name(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    return trim_text(line.substr(0, colon));
}

std::string header_value(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    return trim_text(line.substr(colon + 1));
}

std::string base64_encode(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each 3 bytes give 4 characters and a partial tail is padded to 4, so 4 bytes take 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte yields two characters and "==", two leftover bytes yield three characters
    // and "=".
    if (rest > 0) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (rest == 2) v |= uint8_t(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string text_before_marker(std::string_view text, std::string_view marker, int64_t start, bool ignore_case) {
    if (start >= 0) return text_before(text, marker, start, ignore_case);
    // With -1 meaning the end, `from` is a 1-based position: size 10 with start -1 gives 10, while
    // start -11 gives 0 and finds nothing.
    int64_t from = static_cast<int64_t>(text.size()) + 1 + start;
    int64_t at = from < 1 ? -1 : find_text_reverse(text, marker, from, ignore_case);
    // The match is read as a 1-based position, so the text before it is its first at-1 bytes.
    return at < 1 ? std::string() : std::string(text.substr(0, static_cast<size_t>(at - 1)));
}

std::string cookie_name(std::string_view pair) {
    size_t eq = pair.find('=');
    return trim_text(eq == std::string_view::npos ? pair : pair.substr(0, eq));
}

bool has_cookie_named(const std::vector<std::string>& pairs, std::string_view name) {
    for (const auto& p : pairs) {
        if (cookie_name(p) == name) return true;
    }
    return false;
}

std::string merge_cookies(std::string& old_cookies, std::string& new_cookies) {
    old_cookies = trim_text(old_cookies);
    new_cookies = trim_text(new_cookies);
    // A trailing ";" gets its space so that "a=1;" splits at "; " into "a=1" instead of keeping
    // the ";" on the pair.
    if (ends_with(old_cookies, ";")) old_cookies += ' ';
    if (ends_with(new_cookies, ";")) new_cookies += ' ';
    std::string merged = merge_pairs(split_text(old_cookies, "; "), split_text(new_cookies, "; "));
    old_cookies = merged;
    return merged;
}

std::string merge_cookies_compact(std::string& old_cookies, std::string& new_cookies) {
    // Every space goes, inside values too, and both caller texts keep this change.
    std::erase(old_cookies, ' ');
    std::erase(new_cookies, ' ');
    std::string merged = merge_pairs(split_text(old_cookies, ";"), split_text(new_cookies, ";"));
    old_cookies = merged;
    return merged;
}

std::string remove_duplicate_items(std::string_view text, std::string_view separator, bool split_at_separator) {
    // In character mode the separator is also put between the characters kept.
    std::vector<std::string> items = split_at_separator ? split_text(text, separator) : split_into_characters(text);
    std::vector<std::string> kept;
    for (auto& item : items) {
        if (find_text_item(kept, item) < 0) kept.push_back(std::move(item));
    }
    std::string out;
    for (const auto& item : kept) {
        out += item;
        out += separator;
    }
    if (!kept.empty()) out.resize(out.size() - separator.size());
    return out;
}

std::string remove_duplicate_parts(std::string_view text, std::string_view separator) {
    return remove_duplicate_items(text, separator, true);
}

std::vector<std::string> split_into_characters(std::string_view text) {
    std::vector<std::string> chars;
    size_t i = 0;
    while (i < text.size()) {
        size_t width = 1;
        if (i + 1 < text.size()) {
            uint8_t b = static_cast<uint8_t>(text[i]);
            // A byte from 0x81 up opens a two-byte character; a final byte has no partner, so it
            // stays alone.
            if (b >= 0x81 || (text[i] == '\r' && text[i + 1] == '\n')) width = 2;
        }
        chars.emplace_back(text.substr(i, width));
        i += width;
    }
    return chars;
}

std::string received_cookies(std::string_view headers, SetCookieRule rule) {
    std::string out;
    for (const auto& line : split_text(headers, "\r\n")) {
        // With the contains rule any line holding "Set-Cookie", even inside a value, counts;
        // exact_name needs the text before the first ": " to be exactly "Set-Cookie".
        bool counts = rule == SetCookieRule::contains ? line.find("Set-Cookie") != std::string::npos
                                                      : text_before_marker(line, ": ") == "Set-Cookie";
        if (!counts) continue;
        // Without ";" the rest of the line is the pair; with one, only the text up to the first
        // ";", so "Set-Cookie: sid=7; Path=/" gives "sid=7".
        std::string value = line.find(';') == std::string::npos
                                ? trim_text(replace_text(line, "Set-Cookie:", "", -1, 1, false))
                                : trim_text(text_between(line, "Set-Cookie:", ";"));
        // A line that merely mentions the name carries no pair.
        if (value.empty()) continue;
        out += value;
        out += "; ";
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out;
}

namespace {

struct UrlSplit {
    std::string_view host_port;  // as written
    std::string_view rest;       // path, query and fragment as written
    bool https;
};

UrlSplit split_url(std::string_view url) {
    std::string lower = to_lower_ascii(url.substr(0, 8));
    UrlSplit s{};
    size_t from = 0;
    if (lower.rfind("https://", 0) == 0) {
        from = 8;
    } else if (lower.rfind("http://", 0) == 0) {
        from = 7;
    }
    s.https = lower.rfind("https", 0) == 0;
    size_t end = url.find_first_of("/?#", from);
    if (end == std::string_view::npos) end = url.size();
    s.host_port = url.substr(from, end - from);
    s.rest = url.substr(end);
    return s;
}

}  // namespace

std::string url_host(std::string_view url, bool keep_port) {
    std::string host = to_lower_ascii(split_url(url).host_port);
    if (!keep_port) {
        size_t colon = host.find(':');
        if (colon != std::string::npos) host.resize(colon);
    }
    return host;
}

int url_port(std::string_view url) {
    UrlSplit s = split_url(url);
    // The last colon splits off the port; without one the scheme decides, 443 for https and 80
    // otherwise.
    size_t colon = s.host_port.rfind(':');
    if (colon == std::string_view::npos) return s.https ? 443 : 80;
    int port = 0;
    for (char c : s.host_port.substr(colon + 1)) {
        // Digits are read up to the first non-digit and none are added once the value passes
        // 65535, so the int cannot overflow: ":700000" gives 70000, ":" gives 0.
        if (c < '0' || c > '9' || port > 65535) break;
        port = port * 10 + (c - '0');
    }
    return port;
}

std::string url_path(std::string_view url) {
    std::string_view rest = split_url(url).rest;
    // A fragment never goes to the server.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    if (rest.empty()) return "/";
    std::string path;
    if (rest[0] != '/') path = '/';
    path.append(rest);
    return path;
}

}  // namespace util

namespace util::http_detail {

std::string complete_headers(std::string headers, std::string_view url, const HeaderDefaults& rules) {
    // find_text's result is 1-based, so any positive value means found; a name matches anywhere in
    // the block, not only at a line start.
    auto has = [&](std::string_view name) { return find_text(headers, name, 1, rules.ignore_case) > 0; };
    // Only with empty_becomes_accept does an empty block start without CR LF; otherwise it begins
    // with an empty line.
    if (rules.empty_becomes_accept && headers.empty()) {
        headers = "Accept: */*";
    } else if (!has("Accept:")) {
        headers += "\r\nAccept: */*";
    }
    if (!has("Referer:")) {
        headers += "\r\nReferer: ";
        headers += url;
    }
    if (!has("Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (rules.user_agent && !has("User-Agent:")) {
        headers += "\r\nUser-Agent: ";
        headers += kDefaultAgent;
    }
    if (rules.content_type && !has("Content-Type:")) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return headers;
}

std::string user_agent_from(std::string_view headers) {
    // The quick check is case-blind; the scan returns the value of the first line whose trimmed
    // name is user-agent in any case, and falls back to the default when the text matched only
    // inside another line.
    if (find_text(headers, "User-Agent:", 1, true) > 0) {
        for (const auto& line : split_text(headers, "\r\n")) {
            if (to_lower_ascii(header_name(line)) == "user-agent") return header_value(line);
        }
    }
    return kDefaultAgent;
}

}  // namespace util::http_detail
