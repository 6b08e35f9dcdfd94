#include "online/accounts/yggdrasil.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "core/json/reply_json.h"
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

// POSTs the JSON body; the reply body's bytes as they came ("" when the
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
    return util::web_request_wininet(url, o);
}

std::string token_body(const std::string& access_token, const std::string& client_token) {
    json::ScriptJson body;
    body.reset(json::SCRIPT_JSON_OBJECT);
    body.set_member("accessToken", access_token);
    if (!client_token.empty()) body.set_member("clientToken", client_token);
    return body.to_json();
}

// error + ":" + errorMessage when either is there; "" otherwise. A value
// of another kind than text is an error all the same, shown as written.
std::string server_error(const json::ReplyJson& reply) {
    std::string error = reply.shown_at("error");
    std::string message = reply.shown_at("errorMessage");
    if (error.empty() && message.empty()) return {};
    return error + ":" + message;
}

// A profile id as the protocol gives it: 32 hex digits, or the same with
// the dashes of the 8-4-4-4-12 form. The game takes its player by this id;
// any other text would reach it as no player at all.
bool is_profile_id(std::string_view id) {
    const bool dashed = id.size() == 36;
    if (id.size() != 32 && !dashed) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash_place = dashed && (i == 8 || i == 13 || i == 18 || i == 23);
        if (dash_place ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The verdict on a reply's texts: the worst field seen, and for an unheld
// one the first such field.
class FieldCheck {
public:
    // `bound`: the longest text of the field's kind; `required`: a missing
    // one fails the reply.
    std::string take(const json::ReplyJson& reply, const std::string& path, const char* label, size_t bound,
                     bool required, bool (*shaped)(std::string_view) = nullptr) {
        json::ReplyField f = reply.text_at(path);
        if (f.state == json::ReplyText::ok && (f.text.size() > bound || (shaped && !shaped(f.text))))
            f.state = json::ReplyText::not_text;
        if (f.state == json::ReplyText::missing && !required) return {};
        note(f, label);
        return f.state == json::ReplyText::ok ? std::move(f.text) : std::string();
    }
    // A profile that is neither an object nor null.
    void not_a_profile() { note({json::ReplyText::not_text, {}, 0, {}}, ""); }

    // "" when every field was sound, else the reply's result text.
    std::string result() const {
        switch (worst_) {
        case json::ReplyText::ok: return {};
        case json::ReplyText::not_text: return kAuthNotText;
        case json::ReplyText::control: return kAuthBadCharacters;
        case json::ReplyText::missing: return kAuthIncomplete;
        case json::ReplyText::unheld: return unheld_reply_text(unheld_label_, unheld_shown_, unheld_);
        }
        return kAuthUnknown;
    }

private:
    void note(const json::ReplyField& f, const char* label) {
        if (f.state == json::ReplyText::ok) return;
        if (f.state == json::ReplyText::unheld && unheld_ == 0) {
            unheld_ = f.unheld;
            unheld_label_ = label;
            // A token is a secret: only a name or an id is shown.
            if (std::string_view(label) != "令牌") unheld_shown_ = f.shown;
        }
        if (worst_ == json::ReplyText::ok || f.state < worst_) worst_ = f.state;
    }

    json::ReplyText worst_ = json::ReplyText::ok;
    char32_t unheld_ = 0;
    std::string unheld_label_, unheld_shown_;
};

// The profiles a parsed reply names, with its two tokens. `refresh`: the
// renewal's reading (availableProfiles when the reply has it, else
// selectedProfile, which may be one profile object); a login reads
// availableProfiles, an array. "成功" with `out` filled, or the failure.
std::string read_profiles(const json::ReplyJson& reply, bool refresh, std::vector<AuthProfile>& out) {
    std::string error = server_error(reply);
    if (!error.empty()) return error;
    std::string source = "availableProfiles";
    if (refresh && !reply.has(source)) source = "selectedProfile";
    const int32_t type = reply.type_at(source);
    std::vector<std::string> places;
    if (type == json::JSON_ARRAY) {
        // Counted before any is read: each would become an account.
        const int32_t count = reply.count_at(source);
        if (count > kMaxAccountRows) return kAuthTooManyProfiles;
        for (int32_t k = 0; k < count; ++k) places.push_back(source + "[" + std::to_string(k) + "]");
    } else if (refresh && (type == json::JSON_OBJECT || type == json::JSON_NULL)) {
        places.push_back(source);  // null: a profile without a name or an id
    } else if (reply.has(source) && type != json::JSON_NULL) {
        return kAuthNotText;
    }
    // A reply that lists no profile names none: not one empty profile that
    // a record without a uuid would take for its own.
    if (places.empty()) return kAuthNoProfile;

    FieldCheck check;
    const std::string access = check.take(reply, "accessToken", "令牌", kMaxTokenBytes, true);
    const std::string client = check.take(reply, "clientToken", "令牌", kMaxTokenBytes, false);
    std::vector<AuthProfile> found;
    found.reserve(places.size());
    for (const std::string& at : places) {
        const int32_t kind = reply.type_at(at);
        if (kind != json::JSON_OBJECT && kind != json::JSON_NULL) check.not_a_profile();
        std::string name = check.take(reply, at + ".name", "角色名", kMaxPlayerNameBytes, true);
        std::string id = check.take(reply, at + ".id", "角色 ID", kMaxProfileIdBytes, true, is_profile_id);
        found.push_back({std::move(name), std::move(id), access, client});
    }
    std::string failed = check.result();
    if (!failed.empty()) return failed;
    out = std::move(found);
    return kAuthSuccess;
}

}  // namespace

std::string unheld_reply_text(const std::string& field, const std::string& shown, char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    std::string named = shown.empty() ? std::string() : "“" + shown + "”";
    return "服务器返回的" + field + named + "含有启动器无法处理的字符 " + code +
           "，无法原样保存和传给游戏，已拒绝该回复。";
}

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

    json::ReplyJson answer;
    if (answer.parse_utf8(reply)) return read_profiles(answer, false, profiles);
    if (answer.named_a_key_twice()) return kAuthFieldTwice;
    // Replies that are no JSON: web servers' error pages.
    const std::string text = util::utf8_to_gbk(reply);
    if (util::find_text(text, "404 Not Found", 1, true) > 1) return kAuthApiError;
    if (util::find_text(text, "looks like something went wrong", 5, false) >= 11) return kAuthWhoops;
    return kAuthUnknown;
}

std::string yggdrasil_validate(const std::string& access_token, const std::string& client_token,
                               const std::string& base) {
    std::string url = address_of(base, "/validate");
    if (url.empty()) return kAuthNotSecure;
    std::string reply = post_json(url, token_body(access_token, client_token));
    if (reply.empty()) return kTokenValid;
    json::ReplyJson answer;
    answer.parse_utf8(reply);  // a reply that is no JSON gives two empty parts
    return answer.shown_at("error") + ":" + answer.shown_at("errorMessage");
}

std::string yggdrasil_refresh(const std::string& access_token, const std::string& client_token,
                              const std::string& base, std::vector<AuthProfile>& profiles) {
    std::string url = address_of(base, "/refresh");
    if (url.empty()) return kAuthNotSecure;
    std::string reply = post_json(url, token_body(access_token, client_token));
    if (reply.empty()) return kAuthNoReply;

    // Escapes are decoded: a name sent as \u5f20\u4e09 is the name 张三.
    json::ReplyJson answer;
    if (!answer.parse_utf8(reply)) return answer.named_a_key_twice() ? kAuthFieldTwice : kAuthUnknown;
    if (answer.type_at() != json::JSON_OBJECT) return kAuthUnknown;
    std::vector<AuthProfile> found;
    std::string result = read_profiles(answer, true, found);
    // A reply that parses without an error replaces the profiles (none when
    // it lists none); a failure leaves them.
    if (result == kAuthSuccess || result == kAuthNoProfile) profiles = std::move(found);
    return result;
}

}  // namespace online
