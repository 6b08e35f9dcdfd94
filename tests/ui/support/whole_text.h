// Whether a label shows its whole text, read from the form's pixels: a text
// cut short ends in "…" where the whole one goes on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace uitest {

// The shown labels with a text under `ancestor` (wrapping ones left out:
// they break their lines instead).
inline std::vector<kit::Label*> shown_labels(kit::Form& form, const kit::Control& ancestor) {
    std::vector<kit::Label*> out;
    for (kit::Control* c : form.controls()) {
        auto* label = dynamic_cast<kit::Label*>(c);
        if (!label || !label->shown() || label->text().empty() || label->look().wrap) continue;
        bool inside = false;
        for (const kit::Control* p = label->parent(); p && !inside; p = p->parent()) inside = p == &ancestor;
        if (inside) out.push_back(label);
    }
    return out;
}

// The label's pixels as the form draws them now, and again with 600 more
// pixels of room on the side its text grows to (300 below, for a label that
// wraps): the same when the whole text shows.
inline ::testing::AssertionResult shows_whole_text(kit::Form& form, kit::Label& label) {
    kit::Rect r = label.screen_rect();
    const kit::Place window = form.place();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, window.width);
    r.bottom = std::min(r.bottom, window.height);
    auto pixels = [&] {
        form.paint_now();
        std::vector<std::uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(form.pixel(x, y) & 0xFFFFFFu);
        return out;
    };
    const std::vector<std::uint32_t> shown = pixels();
    const kit::Place was = label.place();
    kit::Place roomy = was;
    if (label.look().wrap) {
        roomy.height += 300;  // its lines are its own: room for every one of them
    } else {
        roomy.width += 600;
        if (label.look().align == kit::TextAlign::Center) roomy.left -= 300;
        if (label.look().align == kit::TextAlign::Right) roomy.left -= 600;
    }
    label.move(roomy);
    const std::vector<std::uint32_t> whole = pixels();
    label.move(was);
    form.paint_now();
    int differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != whole[i];
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << label.text() << "\" (" << label.name() << ", " << r.right - r.left
                                         << " px wide) is not shown whole: " << differ
                                         << " of its pixels differ from the whole text's";
}

}  // namespace uitest
