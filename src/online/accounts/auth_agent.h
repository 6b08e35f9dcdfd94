// The authentication agent a passport or external account starts the game
// with. The agent jar is not carried inside the launcher: a packager puts
// authlib-injector.jar beside the executable, and a launch copies it into
// the game folder under the name the game's command line points at, unless
// the same bytes lie there already (then that file is left untouched).
#pragma once

#include <string>

#include "online/accounts/account_store.h"

namespace online {

inline constexpr const char* kAgentJarName = "authlib-injector.jar";

// Fills `agent` with the complete -javaagent: option (empty for official and
// offline accounts, which need none). False with `error` set, and the game not
// to be started, when the jar is missing beside the executable, cannot be
// written into the game folder, or the account's server would change the
// command line's meaning. `program_folder` and `game_folder` have no
// trailing backslash. A file of another content the game folder holds
// under the agent's name (a jar of the player's) is kept aside as found
// before it is replaced, and `kept_as` names the copy ("" when none was
// kept); when it cannot be kept, it stays and the launch stops, and when
// the agent then cannot take its name, `error` names the copy.
bool prepare_auth_agent(const AccountRecord& account, const std::string& program_folder,
                        const std::string& game_folder, std::string& agent, std::string& error,
                        std::string* kept_as = nullptr);

}  // namespace online
