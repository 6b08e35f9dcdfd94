// The fixed texts of the window's pages, word for word: every caption,
// title, hint and button text that the pages give a named control, read
// from the kit's control dump as a tool outside the program sees them. A
// text that drifts by one character fails here with its control's name.
//
// The window is in the state of a first start in an empty folder: no
// accounts, no installed versions, the default settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/util/text.h"
#include "kit/testing/testing.h"
#include "program/state.h"
#include "ui/launch_bar.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

struct DumpedControl {
    std::string parent;
    std::string text;
    bool masked = false;  // an edit box that shows its text as ●
};

// Name -> parent and text, from the dump (texts turned back into the
// program's code page, as the table below is written).
std::map<std::string, DumpedControl> dump_controls(const kit::Form& form) {
    std::map<std::string, DumpedControl> out;
    json::JsonDocument doc;
    if (!doc.parse(util::utf8_to_gbk(kit::testing::layout_json(form)), true)) return out;
    const int32_t n = doc.count_at("controls");
    for (int32_t i = 0; i < n; ++i) {
        const std::string at = "controls[" + std::to_string(i) + "].";
        out[doc.get_string(at + "name")] = {doc.get_string(at + "parent"), doc.get_string(at + "text"),
                                            doc.get_bool(at + "masked")};
    }
    return out;
}

enum class Find {
    Named,   // the control of that name shows the text
    HintOf,  // the hint label of the edit box of that name (the program names it <box>_提示)
    Within,  // some control inside the named one, at any depth, shows it (the
             // pages name the panel, not the label)
    Mask,    // the edit box of that name shows every character as the text
             // (the kit masks with U+25CF, the dump tells whether it does)
};

struct Expected {
    Find find;
    std::string name;
    std::string text;
};

bool inside(const std::map<std::string, DumpedControl>& controls, std::string name, const std::string& ancestor) {
    for (int depth = 0; depth < 64; ++depth) {
        auto it = controls.find(name);
        if (it == controls.end() || it->second.parent.empty()) return false;
        if (it->second.parent == ancestor) return true;
        name = it->second.parent;
    }
    return false;
}

// Test output is read as UTF-8.
std::string u8(const std::string& cp936) { return util::gbk_to_utf8(cp936); }

// What the window shows for one row, or why not.
::testing::AssertionResult shows(const std::map<std::string, DumpedControl>& controls, const Expected& e) {
    if (e.find == Find::Within) {
        if (controls.count(e.name) == 0) return ::testing::AssertionFailure() << "no control " << u8(e.name);
        std::vector<std::string> texts;
        for (const auto& [name, c] : controls)
            if (inside(controls, name, e.name)) {
                if (c.text == e.text) return ::testing::AssertionSuccess();
                if (!c.text.empty()) texts.push_back(u8(name) + "=\"" + u8(c.text) + "\"");
            }
        auto failure = ::testing::AssertionFailure() << "nothing inside " << u8(e.name) << " reads \"" << u8(e.text)
                                                     << "\"; it holds:";
        for (const std::string& t : texts) failure << " " << t;
        return failure;
    }
    const std::string name = e.find == Find::HintOf ? e.name + "_提示" : e.name;
    auto it = controls.find(name);
    if (it == controls.end()) return ::testing::AssertionFailure() << "no control " << u8(name);
    if (e.find == Find::Mask) {
        if (e.text == "●" && it->second.masked) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << u8(name) << " is not masked with \"" << u8(e.text) << "\"";
    }
    if (it->second.text != e.text)
        return ::testing::AssertionFailure() << u8(name) << " reads \"" << u8(it->second.text) << "\", not \""
                                             << u8(e.text) << "\"";
    return ::testing::AssertionSuccess();
}

class PageTexts : public PagesTest {};

}  // namespace

TEST_F(PageTexts, EveryFixedTextOfThePagesReadsAsWritten) {
    // The launch button's texts fade in from a timer: put them in place.
    window->launch_bar().show_texts_now();
    const std::vector<Expected> table = {
        // The accounts page: its title, the empty list's hint and, with no
        // account, the launch bar's account chip.
        {Find::Named, "分组框_帐户管理_管理", "帐户档案管理"},
        {Find::Within, "分组框_帐户管理_无账户", "Emm，貌似还没有账户呢"},
        {Find::Within, "分组框_帐户管理_无账户", "点击右下角的[+] 创建帐户"},
        {Find::Named, "标签_帐户选项_游戏名", "请先选择帐户"},
        // The add-account page: its title and the four method labels.
        {Find::Within, "分组框_帐户管理_添加帐户", "添加新帐户"},
        {Find::Named, "标签_添加帐户_正版验证", "正版登录"},
        {Find::Named, "标签_添加帐户_离线验证", "离线登录"},
        {Find::Named, "标签_添加帐户_通行证", "通行证"},
        {Find::Named, "标签_添加帐户_外置验证", "外置登录"},
        // Its official sub-page.
        {Find::HintOf, "编辑框_添加帐户_正版登录_帐户名", "Mojang账户"},
        {Find::HintOf, "编辑框_添加帐户_正版登录_密码", "密码"},
        {Find::Mask, "编辑框_添加帐户_正版登录_密码", "●"},
        {Find::Within, "分组框_添加账户_显示列表_正版验证", "填写您的"},
        {Find::Within, "分组框_添加账户_显示列表_正版验证", "正版登录信息"},
        {Find::Within, "分组框_添加账户_显示列表_正版验证", "没有Minecraft正版帐户？"},
        {Find::Named, "标签_添加帐户_正版登录_其他提示_购买正版", "立即购买"},
        {Find::Within, "分组框_添加账户_显示列表_正版验证", "或使用"},
        {Find::Named, "标签_添加帐户_正版登录_其他提示_离线登录", "离线登录"},
        // The offline sub-page.
        {Find::HintOf, "编辑框_添加帐户_离线登录_游戏ID", "游戏名字"},
        {Find::Within, "分组框_添加账户_显示列表_离线登录", "填写您的"},
        {Find::Within, "分组框_添加账户_显示列表_离线登录", "离线模式游戏ID"},
        // The unified-passport sub-page.
        {Find::HintOf, "编辑框_添加帐户_统一_帐户名", "帐户名"},
        {Find::HintOf, "编辑框_添加帐户_统一_密码", "密码"},
        {Find::Mask, "编辑框_添加帐户_统一_密码", "●"},
        {Find::HintOf, "编辑框_添加帐户_统一_统一ID", "统一通行证ID"},
        {Find::Within, "分组框_添加账户_显示列表_统一通行证", "填写您的"},
        {Find::Within, "分组框_添加账户_显示列表_统一通行证", "统一通行证信息"},
        {Find::Within, "分组框_添加账户_显示列表_统一通行证", "什么是Minecraft统一通行证？"},
        // The external-server sub-page.
        {Find::HintOf, "编辑框_添加帐户_外置_验证地址", "外置验证地址"},
        {Find::HintOf, "编辑框_添加帐户_外置_帐户名", "帐户名"},
        {Find::HintOf, "编辑框_添加帐户_外置_密码", "密码"},
        {Find::Mask, "编辑框_添加帐户_外置_密码", "●"},
        {Find::Within, "分组框_添加账户_显示列表_外置登录", "填写您的"},
        {Find::Within, "分组框_添加账户_显示列表_外置登录", "外置登录信息"},
        {Find::Within, "分组框_添加账户_显示列表_外置登录", "什么是外置登录？"},
        // The verifying sub-page.
        {Find::Within, "分组框_添加账户_显示列表_验证中", "正在验证您的账户..."},
        // The download page: the four categories and the failure panel.
        {Find::Named, "标签_下载_分类_正式版", "正式版"},
        {Find::Named, "标签_下载_分类_快照版", "快照版"},
        {Find::Named, "标签_下载_分类_测试版", "测试版"},
        {Find::Named, "标签_下载_分类_远古版", "远古版"},
        {Find::Within, "分组框_下载_指引_获取失败", "QAQ！获取失败了呢！"},
        {Find::Named, "分组框_下载_指引_获取失败_重试按钮", "重试"},
        // The settings page's about block.
        {Find::Named, "标签_说明标签_版本", "版本: " + program::version_text},
        // The launch button of a folder without versions.
        {Find::Named, "标签_启动游戏_标题", "下载游戏"},
        {Find::Named, "标签_启动游戏_副标题", ""},
    };
    const auto controls = dump_controls(form());
    ASSERT_FALSE(controls.empty()) << "the control dump did not parse";
    for (const Expected& e : table) EXPECT_TRUE(shows(controls, e));
}
