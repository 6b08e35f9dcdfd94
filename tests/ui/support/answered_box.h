// Runs a call that may show a message box, and answers the box as a player
// would: once its button takes clicks, its title and content are read and
// its middle button clicked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/support/form_png.h"
#include "ui/message_box.h"

namespace uitest {

// The title and content of the box the call shows, or empty ones when it
// shows none; `result` is what the call answered. `shot` names a capture
// of the box, taken before the click; `look` sees the box then too.
template <class Call>
std::pair<std::string, std::string> box_of(Call call, bool& result, const char* shot = nullptr,
                                           const std::function<void(kit::Form&)>& look = {}) {
    std::pair<std::string, std::string> seen;
    bool clicked = false;
    std::uintptr_t timer = kit::set_thread_timer(100, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box || clicked) return;
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (!ok || ok->input_blocked()) return;
        if (auto* t = box->get<kit::Label>("标签_标题栏")) seen.first = t->text();
        if (auto* c = box->get<kit::Label>("标签_内容")) seen.second = c->text();
        if (look) look(*box);
        if (shot) save_form_png(*box, shot);
        clicked = kit::testing::click(*box, "按钮_重按钮_中间");
    });
    result = call();
    kit::kill_timer(nullptr, timer);
    return seen;
}

}  // namespace uitest
