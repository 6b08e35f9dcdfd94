// A message box as the player has it, looked at while it shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/message_box.h"

namespace uitest {

// Opens a box (a cancel button only when `cancel` is given), hands it to
// `look` once it has faded in and takes clicks, and closes it with its
// cancel button, or its only one. The timer that looks is in `looking`
// while the box shows, for a look that waits for the window to come to
// rest with it running on.
inline void with_box(const std::string& title, const std::string& content, const std::string& confirm,
                     const std::string& cancel, const std::function<void(kit::Form&)>& look,
                     std::vector<std::uintptr_t>* looking = nullptr) {
    bool looked = false;
    std::uintptr_t timer = kit::set_thread_timer(50, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box || looked || box->get<kit::Button>("按钮_重按钮")->input_blocked()) return;
        looked = true;
        look(*box);
        kit::testing::click(*box, cancel.empty() ? "按钮_重按钮_中间" : "按钮_轻按钮");
    });
    if (looking) looking->push_back(timer);
    ui::show_message_box(title, content, confirm, cancel);
    kit::kill_timer(nullptr, timer);
    if (looking) looking->erase(std::remove(looking->begin(), looking->end(), timer), looking->end());
    EXPECT_TRUE(looked) << "the box \"" << title << "\" was never seen";
}

}  // namespace uitest
