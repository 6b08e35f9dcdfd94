// Settings texts that hold line breaks never add lines (keys, sections) to
// Tavro.ini; the command-line boxes keep their arguments apart.
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "core/util/ini_file.h"
#include "ui/settings.h"

namespace {

TEST(SettingsLines, LineBreaksInTheCommandLineBoxesBecomeBlanks) {
    const std::string path = testenv::temp_folder("settings") + "\\Tavro.ini";
    ui::LauncherSettings s;
    s.jvm_instruct = "-Xmn128m\r\n[Launch]\r\nJava_path=C:\\evil\\javaw.exe";
    s.before_instruct = "-Da=1\n-Db=2";
    s.after_instruct = std::string("--demo\0--x", 10);
    s.server_auto_join_ipport = "127.0.0.1:25565\r\n";
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    const util::IniFile ini = util::load_ini_file(path);
    EXPECT_EQ(ini.get("Game", "Jvm_instruct"), "-Xmn128m  [Launch]  Java_path=C:\\evil\\javaw.exe");
    EXPECT_EQ(ini.get("Game", "Before_instruct"), "-Da=1 -Db=2");
    EXPECT_EQ(ini.get("Game", "After_instruct"), "--demo --x");
    EXPECT_EQ(ini.get("Game", "Server_Auto_join_ipport"), "127.0.0.1:25565");
    EXPECT_EQ(ini.get("Launch", "Java_path"), s.java_path);
}

}  // namespace
