#include "online/accounts/auth_agent.h"

#include "core/util/files.h"
#include "launch/toolkit/launcher_toolkit.h"

namespace online {

bool prepare_auth_agent(const AccountRecord& account, const std::string& program_folder,
                        const std::string& game_folder, std::string& agent, std::string& error,
                        std::string* kept_as) {
    agent.clear();
    error.clear();
    if (kept_as) kept_as->clear();
    if (account.type != ACCOUNT_PASSPORT && account.type != ACCOUNT_EXTERNAL) return true;
    std::string source = program_folder + "\\" + kAgentJarName;
    bool read_ok = false;
    std::string jar = util::read_file(source, &read_ok);
    if (!read_ok || jar.empty()) {
        error = std::string("找不到 ") + kAgentJarName + "：通行证和外置登录帐户需要它。请把它放在启动器所在的文件夹 " +
                program_folder + " 中后再启动游戏。";
        return false;
    }
    bool passport = account.type == ACCOUNT_PASSPORT;
    std::string target = game_folder + (passport ? "\\nide8auth.jar" : "\\authlib.jar");
    // The argument first: a launch its server stops touches no file.
    launch::LauncherToolkit toolkit;
    std::string server_url = account.authlibInjectorUrl;
    agent = passport ? toolkit.build_agent_argument(launch::AGENT_PASSPORT, target, account.permitId, server_url)
                     : toolkit.build_agent_argument(launch::AGENT_EXTERNAL, target, {}, server_url);
    if (agent.empty()) {
        error = passport ? "通行证服务器ID无效：" + account.permitId : "外置登录服务器地址无效：" + account.authlibInjectorUrl;
        return false;
    }
    // The agent already there, byte for byte, is what the game loads: the
    // launch writes nothing. What is there of another content is the
    // player's (the passport's own agent, another version of it): kept
    // aside as found before the agent takes its name, or, when it cannot
    // be, left there and the launch stopped. A file longer than the agent
    // differs without being read.
    std::string kept;
    if (util::file_exists(target) && !util::is_directory(target)) {
        bool whole = false;
        const std::string found = util::read_file(target, &whole, jar.size());
        if (whole && found == jar) return true;
        if (!util::keep_file_aside(target, &kept)) {
            agent.clear();
            error = "游戏文件夹中已有 " + target + "，它与启动器的登录组件不同，且无法另存一份副本，为免覆盖它，本次没有启动游戏。";
            return false;
        }
    }
    // A stale or half-written jar must never be what the game loads.
    if (!util::ensure_folder_exists(game_folder) || !util::write_file_atomic(target, jar) ||
        util::read_file(target) != jar) {
        agent.clear();
        error = "无法写入 " + target + "，请检查该文件是否被占用或文件夹是否可写。";
        // The copy stays (the next launch finds it and makes no other): the
        // player is told where it is.
        if (!kept.empty()) error += "\r\n原有的文件已另存为：" + kept;
        return false;
    }
    if (kept_as) *kept_as = kept;
    return true;
}

}  // namespace online
