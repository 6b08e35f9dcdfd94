// The keyboard of a form: the focus orders its boxes form, Tab and Enter in
// them, and the keys its own window hears.
#include <windows.h>

#include <algorithm>

#include "kit/controls/detail/look.h"
#include "kit/controls/text.h"
#include "kit/detail/form_message.h"
#include "kit/form.h"

namespace kit {

void Form::add_focus_order(std::vector<EditBox*> boxes, std::function<void()> enter) {
    boxes.erase(std::remove(boxes.begin(), boxes.end(), nullptr), boxes.end());
    if (!boxes.empty()) focus_orders_.push_back({std::move(boxes), std::move(enter)});
}

bool Form::focus_along(const std::vector<EditBox*>& order, std::size_t from, bool backwards) {
    const std::size_t n = order.size();
    for (std::size_t step = 1; step <= n; ++step) {
        EditBox* next = order[backwards ? (from + n - step % n) % n : (from + step) % n];
        if (!next->shown() || !detail::enabled_chain(next)) continue;
        next->focus();
        // As in a Windows dialog, Tab into a box selects its text: typing
        // then replaces it.
        next->select_all();
        // A box of a page that scrolls is brought into view by its page,
        // which hears the focus event.
        return true;
    }
    return false;
}

bool Form::box_key(Control& box, unsigned virtual_key) {
    for (std::size_t o = 0; o < focus_orders_.size(); ++o) {
        const std::vector<EditBox*>& boxes = focus_orders_[o].boxes;
        auto at = std::find(boxes.begin(), boxes.end(), &box);
        if (at == boxes.end()) continue;
        if (virtual_key == VK_TAB) {
            // The order is copied: a focus event may change the orders.
            const std::vector<EditBox*> order = boxes;
            focus_along(order, static_cast<std::size_t>(at - boxes.begin()), GetKeyState(VK_SHIFT) < 0);
            return true;
        }
        if (virtual_key == VK_RETURN && focus_orders_[o].enter) {
            auto enter = focus_orders_[o].enter;
            enter();
            return true;
        }
        return false;
    }
    return false;
}

bool Form::key_message(detail::FormMessage& m) {
    if (m.id != WM_KEYDOWN) return false;
    const std::uintptr_t wparam = m.wparam;
    if (wparam == VK_TAB) {
        const bool backwards = GetKeyState(VK_SHIFT) < 0;
        std::vector<EditBox*> all;
        for (const FocusOrder& order : focus_orders_) all.insert(all.end(), order.boxes.begin(), order.boxes.end());
        // From before the first box (after the last one, backwards).
        if (!all.empty()) focus_along(all, backwards ? 0 : all.size() - 1, backwards);
        return true;
    }
    if (on_key) {
        auto handler = on_key;
        if (handler(static_cast<unsigned>(wparam))) return true;
    }
    m.handled = false;
    return true;
}

}  // namespace kit
