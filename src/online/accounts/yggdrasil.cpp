#include "online/accounts/yggdrasil.h"

#include "core/json/json_document.h"
#include "core/script/script_json.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "launch/toolkit/launcher_toolkit.h"

namespace online {

std::string official_auth_server = "https://authserver.mojang.com";
int32_t yggdrasil_timeout_seconds = 0;

namespace {

bool is_https(const std::string& url) { return util::to_lower_ascii(url.substr(0, 8)) == "https://"; }

// The base with the operation's path; "" when the request must not be sent.
std::string address_of(const std::string& base, const char* path) {
    std::string root = base.empty() ? official_auth_server : base;
    if (!is_https(root)) return {};
    return root + path;
}

// POSTs the JSON body; the reply body as code page 936 text ("" when the
// request failed, or when the body grew past any authentication answer's
// size). Status codes are not looked at: only the body counts.
std::string post_json(const std::string& url, const std::string& body) {
    std::string headers = "Content-Type: application/json";
    util::WinInetOptions o;
    o.verb = util::HTTP_POST;
    o.post_text = body;
    o.extra_headers = &headers;
    o.timeout_seconds = yggdrasil_timeout_seconds;
    o.max_body_bytes = kMaxAuthReplyBytes;
    return util::utf8_to_gbk(util::web_request_wininet(url, o));
}

bool has_control_character(const std::string& text) {
    // In code page 936 a trail byte is 0x40 or above, so every byte below
    // 0x20 is a character of its own.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// Whether the JSON text holds the escape of a NUL: a JSON reader ends (or
// keeps) the string there, and either way the text that arrives is not
// the text the server sent.
bool has_escaped_nul(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (text[i + 1] == 'u' && text.compare(i + 2, 4, "0000") == 0) return true;
        ++i;  // the escaped character is never the start of another escape
    }
    return false;
}

// Names, ids and tokens go onto the game's command line: a control
// character there would cut or split it.
bool profiles_are_clean(const std::vector<AuthProfile>& profiles) {
    for (const AuthProfile& p : profiles)
        if (has_control_character(p.name) || has_control_character(p.id) || has_control_character(p.accessToken) ||
            has_control_character(p.clientToken))
            return false;
    return true;
}

// The reply is the JSON object asked for: its first character past
// blanks opens one. (A body packed with gzip nobody asked for, read as
// text, is cut at its first NUL; what is left may read as no JSON text at
// all, which the reader takes for an empty document.)
bool is_object_text(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{';
}

// Every profile names a player (a name and an id) and the reply gives the
// token the game is started with.
bool profiles_are_whole(const std::vector<AuthProfile>& profiles) {
    for (const AuthProfile& p : profiles)
        if (p.name.empty() || p.id.empty() || p.accessToken.empty()) return false;
    return true;
}

std::string token_body(const std::string& access_token, const std::string& client_token) {
    json::ScriptJson body;
    body.reset(json::SCRIPT_JSON_OBJECT);
    body.set_member("accessToken", access_token);
    if (!client_token.empty()) body.set_member("clientToken", client_token);
    return body.to_json();
}

// error + ":" + errorMessage when either is there; "" otherwise.
template <class Reader>
std::string server_error(const Reader& read) {
    std::string error = read("error");
    std::string message = read("errorMessage");
    if (error.empty() && message.empty()) return {};
    return error + ":" + message;
}

}  // namespace

std::string yggdrasil_base(int32_t type, const std::string& permit_id, const std::string& server_address) {
    launch::LauncherToolkit toolkit;
    if (type == ACCOUNT_PASSPORT) return toolkit.auth_server_url(launch::AGENT_PASSPORT, permit_id, {});
    if (type == ACCOUNT_EXTERNAL) {
        // The typed address is a site root, as for the game's agent, which
        // adds "/api/yggdrasil/" itself; a trailing "/" must not double.
        std::string root = server_address;
        while (!root.empty() && root.back() == '/') root.pop_back();
        return toolkit.auth_server_url(launch::AGENT_EXTERNAL, {}, root);
    }
    return {};
}

std::string yggdrasil_base(const AccountRecord& account) {
    return yggdrasil_base(account.type, account.permitId, account.authlibInjectorUrl);
}

std::string yggdrasil_authenticate(const std::string& user_name, const std::string& password, const std::string& base,
                                   std::vector<AuthProfile>& profiles) {
    profiles.clear();
    std::string url = address_of(base, "/authenticate");
    if (url.empty()) return kAuthNotSecure;

    json::ScriptJson request;
    request.reset(json::SCRIPT_JSON_OBJECT);
    request.set_member_json("agent", "{}");
    request.set_member("agent.name", "Minecraft");
    request.set_member("agent.version", "1");
    request.set_member("username", user_name);
    request.set_member("password", password);
    request.set_member("requestUser", "true");
    std::string reply = post_json(url, util::gbk_to_utf8(request.to_json()));
    if (reply.empty()) return kAuthNoReply;

    json::ScriptJson answer;
    if (answer.parse(reply)) {
        std::string error = server_error([&](const char* key) { return answer.get_text(key); });
        if (!error.empty()) return error;
        std::string access = answer.get_text("accessToken");
        std::string client = answer.get_text("clientToken");
        int count = answer.count("availableProfiles");
        std::vector<AuthProfile> found;
        for (int k = 0; k < count; ++k) {
            std::string at = "availableProfiles[" + std::to_string(k) + "]";
            found.push_back({answer.get_text(at + ".name"), answer.get_text(at + ".id"), access, client});
        }
        if (found.empty()) return kAuthNoProfile;
        if (has_escaped_nul(reply) || !profiles_are_clean(found)) return kAuthBadCharacters;
        if (!profiles_are_whole(found)) return kAuthIncomplete;
        profiles = std::move(found);
        return kAuthSuccess;
    }
    // Replies that are no JSON: web servers' error pages.
    if (util::find_text(reply, "404 Not Found", 1, true) > 1) return kAuthApiError;
    if (util::find_text(reply, "looks like something went wrong", 5, false) >= 11) return kAuthWhoops;
    return kAuthUnknown;
}

std::string yggdrasil_validate(const std::string& access_token, const std::string& client_token,
                               const std::string& base) {
    std::string url = address_of(base, "/validate");
    if (url.empty()) return kAuthNotSecure;
    std::string reply = post_json(url, token_body(access_token, client_token));
    if (reply.empty()) return kTokenValid;
    json::ScriptJson answer;
    answer.parse(reply);  // a reply that is no JSON gives two empty parts
    return answer.get_text("error") + ":" + answer.get_text("errorMessage");
}

std::string yggdrasil_refresh(const std::string& access_token, const std::string& client_token,
                              const std::string& base, std::vector<AuthProfile>& profiles) {
    std::string url = address_of(base, "/refresh");
    if (url.empty()) return kAuthNotSecure;
    std::string reply = post_json(url, token_body(access_token, client_token));
    if (reply.empty()) return kAuthNoReply;

    // Escapes are decoded: a name sent as \u5f20\u4e09 is the name 张三.
    json::JsonDocument answer;
    if (!is_object_text(reply) || !answer.parse(reply, true)) return kAuthUnknown;
    std::string error = server_error([&](const char* key) { return answer.get_string(key); });
    if (!error.empty()) return error;
    std::string access = answer.get_string("accessToken");
    std::string client = answer.get_string("clientToken");
    std::string source = answer.has_path("availableProfiles") ? "availableProfiles" : "selectedProfile";
    std::vector<AuthProfile> found;
    if (answer.type_at(source) == json::JSON_ARRAY) {
        int32_t count = answer.count_at(source);
        for (int32_t k = 0; k < count; ++k) {
            std::string at = source + "[" + std::to_string(k) + "]";
            found.push_back({answer.get_string(at + ".name"), answer.get_string(at + ".id"), access, client});
        }
    } else if (answer.has_path(source)) {
        found.push_back({answer.get_string(source + ".name"), answer.get_string(source + ".id"), access, client});
    }
    // A reply that lists no profile names none: not one empty profile that
    // a record without a uuid would take for its own.
    if (has_escaped_nul(reply) || !profiles_are_clean(found)) return kAuthBadCharacters;
    if (!profiles_are_whole(found)) return kAuthIncomplete;
    profiles = std::move(found);
    return profiles.empty() ? kAuthNoProfile : kAuthSuccess;
}

}  // namespace online
