// Login and renewal replies the launcher refuses, by the hostile
// authentication server's form (tests/mock/routes/yggdrasil_hostile.py),
// with the reason the player is told.
#pragma once

#include <string>
#include <vector>

#include "online/accounts/yggdrasil.h"

namespace uitest {

struct RefusedReply {
    std::string form;
    std::string why;
};

// A name that is a number, a token that is an object, a name with a
// character code page 936 lacks (sent raw or as \u escapes), more profiles
// than the account list shows, a token sent twice and an id that is no
// player id.
inline std::vector<RefusedReply> refused_replies(bool escaped_name) {
    return {
        {"kind-name-number", online::kAuthNotText},
        {"kind-access-object", online::kAuthNotText},
        {escaped_name ? "unheld-name-escaped" : "unheld-name-raw",
         online::unheld_reply_text("角色名", "?ukasz", 0x141)},
        {"many-300", online::kAuthTooManyProfiles},
        {"twice-access", online::kAuthFieldTwice},
        {"id-short", online::kAuthNotText},
    };
}

}  // namespace uitest
