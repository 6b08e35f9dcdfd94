// The Yggdrasil client: authenticate, validate and refresh against the
// official server, the unified-passport service or an external
// authlib-injector server.
//
// Each operation blocks (run it on a worker) and returns a result text that
// the caller compares: "成功", "没有角色", "未过期", the server's
// error + ":" + errorMessage, or one of the texts below for replies that say
// nothing usable. Only the reply body counts; a failed request has none.
// Texts are code page 936.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/accounts/account_store.h"

namespace online {

// Server settings; start-up (or a test) may replace them before any request.
// The official server's root, "https://" and no trailing "/".
extern std::string official_auth_server;
// Seconds each connect, send or read may take (0: the HTTP routine's default).
extern int32_t yggdrasil_timeout_seconds;
// The passport root is launch::passport_auth_root, shared with the game's
// authentication agent.

inline constexpr const char* kAuthSuccess = "成功";
inline constexpr const char* kAuthNoProfile = "没有角色";
inline constexpr const char* kTokenValid = "未过期";
inline constexpr const char* kAuthNoReply = "未知错误或服务器无响应，请检查您的网络连接是否正常。";
inline constexpr const char* kAuthApiError = "API错误";
inline constexpr const char* kAuthWhoops = "Whoops, looks like something went wrong.";
inline constexpr const char* kAuthUnknown = "未知错误";
// A base that is not https: the password or token would cross the network
// in the clear, so no request is sent.
inline constexpr const char* kAuthNotSecure = "服务器地址必须以 https:// 开头：不加密的连接会明文发送密码，已拒绝登录。";
// A reply whose profile names, ids or tokens hold control characters (NUL
// above all): they would cut or split the game's command line, so nothing
// of the reply is taken.
inline constexpr const char* kAuthBadCharacters = "服务器返回的角色名或令牌含有控制字符，已拒绝该回复。";
// A reply that lists a profile without its name or id, or gives no access
// token: the launch would go on with an empty name or token, so nothing of
// the reply is taken.
inline constexpr const char* kAuthIncomplete = "服务器返回的数据缺少角色名、角色 ID 或令牌，已拒绝该回复。";

// A reply that gives a number, a truth value, an object or an array where
// a name, an id or a token belongs (the script engine would have read
// "3" or "[object Object]" there), or a text longer than any of its kind:
// nothing of the reply is taken.
inline constexpr const char* kAuthNotText = "服务器返回的角色名、角色 ID 或令牌不是应有的文本（如数字、对象或过长的文本），已拒绝该回复。";
// A reply naming one field twice in an object ("name":"A","name":"B"):
// readers differ on which one counts, so it says two things.
inline constexpr const char* kAuthFieldTwice = "服务器返回的数据中同一字段出现了两次，无法确定以哪一个为准，已拒绝该回复。";
// A reply naming more profiles than the account list has rows: each would
// become an account, most of them never shown.
inline constexpr const char* kAuthTooManyProfiles = "服务器返回的角色超过 257 个，帐户列表放不下，已拒绝该回复。";
static_assert(kMaxAccountRows == 257, "kAuthTooManyProfiles names the account list's rows");

// The longest texts taken from a reply, in bytes of code page 936: a
// player name (real ones are up to 16 characters), a profile id (32 hex
// digits, 36 with dashes) and a token (a few hundred bytes to a few KB).
// Each is copied into every profile of the reply and every account made of
// it, and goes onto the game's command line.
inline constexpr size_t kMaxPlayerNameBytes = 255;
inline constexpr size_t kMaxProfileIdBytes = 255;
inline constexpr size_t kMaxTokenBytes = size_t{16} << 10;

// A reply whose names, ids or tokens hold a character code page 936 lacks
// (Ł, an emoji): the launcher would keep and pass it with "?" in its place.
// The text names the field and the character ("U+0141"); a name is shown
// as far as the code page shows it.
std::string unheld_reply_text(const std::string& field, const std::string& shown, char32_t character);

// The largest reply body read from an authentication server. Real replies
// are a few kilobytes; a thousand profiles make about 70 KB.
inline constexpr size_t kMaxAuthReplyBytes = size_t{128} << 10;

// The base address of an account kind: "" (the official server) for
// official accounts; passport root + server id + "/authserver"; for external
// accounts the typed site root (trailing "/" dropped) + "/api/yggdrasil/authserver",
// the same root the game's agent is given. "" for other kinds.
std::string yggdrasil_base(int32_t type, const std::string& permit_id, const std::string& server_address);
std::string yggdrasil_base(const AccountRecord& account);

// Every reply is read by one rule (json::ReplyJson): strict JSON with no
// key twice in an object, and every name, id and token a string the
// launcher holds as sent, no longer than its kind's bound, an id 32 hex
// digits (dashes in the 8-4-4-4-12 places allowed); else kAuthFieldTwice,
// kAuthNotText, kAuthBadCharacters, kAuthIncomplete or unheld_reply_text,
// in that order, and nothing of the reply is taken.

// Logs in; `profiles` is emptied and, on "成功", holds every profile with the
// reply's two tokens. "成功" only when every profile has a name and an id
// and the reply an access token (else kAuthIncomplete), and when it names
// at most kMaxAccountRows profiles (else kAuthTooManyProfiles).
std::string yggdrasil_authenticate(const std::string& user_name, const std::string& password, const std::string& base,
                                   std::vector<AuthProfile>& profiles);

// "未过期" for an empty reply (a valid token, or no network: the player may
// play on with the stored tokens); else error + ":" + errorMessage.
std::string yggdrasil_validate(const std::string& access_token, const std::string& client_token = {},
                               const std::string& base = {});

// Renews the tokens; `profiles` is replaced when the reply parses without an
// error and is whole, else left as it was. A reply listing no profile
// (neither availableProfiles nor selectedProfile) gives "没有角色" and no
// profiles; one whose profiles lack a name or an id, or that gives no
// access token, kAuthIncomplete; as for a login, more profiles than
// kMaxAccountRows are kAuthTooManyProfiles.
std::string yggdrasil_refresh(const std::string& access_token, const std::string& client_token,
                              const std::string& base, std::vector<AuthProfile>& profiles);

}  // namespace online
