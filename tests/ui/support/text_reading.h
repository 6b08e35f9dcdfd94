// How well a text reads on whatever lies under it, from two captures of its
// window: one as shown, one with the texts' letters left out
// (kit::testing::TextInkHidden). The letters are where the two differ; the
// text's ink is the letter pixel standing out most from what is under it;
// and it must stand out from every pixel under and around its letters,
// which a picture may make of any colours (half white, half black).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/pixels.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"

namespace uitest {

struct Reading {
    int letters = 0;           // pixels the letters changed (0: no text drawn here)
    std::uint32_t ink = 0;     // the letters' colour
    std::uint32_t ground = 0;  // the pixel under or around them nearest to it in light
    double worst = 21;         // their contrast
};

// The shown and the letterless pictures of one window.
struct TextShots {
    Shot with, without;
};

inline bool capture_text_shots(kit::Form& form, TextShots& shots) {
    // Painted whole: a paint of a part leaves a text cut at its edge to the
    // paint that follows.
    form.invalidate_all();
    form.paint_now();
    if (!capture(form.handle(), shots.with)) return false;
    kit::testing::TextInkHidden hidden(form);
    return capture(form.handle(), shots.without);
}

// Within `r`: the text's ink against the ground up to `reach` pixels around
// its letters.
inline Reading reading_in(const TextShots& s, RECT r, int reach = 3) {
    Reading out;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, std::min(s.with.width, s.without.width));
    r.bottom = std::min<LONG>(r.bottom, std::min(s.with.height, s.without.height));
    if (r.right <= r.left || r.bottom <= r.top) return out;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<char> letter(static_cast<size_t>(w) * h, 0);
    auto differs = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 6) return true;
        return false;
    };
    double best = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t a = s.with.at(r.left + x, r.top + y), b = s.without.at(r.left + x, r.top + y);
            if (!differs(a, b)) continue;
            letter[static_cast<size_t>(y) * w + x] = 1;
            ++out.letters;
            const double c = contrast(a, b);
            if (c > best) best = c, out.ink = a;
        }
    if (out.letters == 0) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool by_a_letter = false;
            for (int dy = -reach; dy <= reach && !by_a_letter; ++dy)
                for (int dx = -reach; dx <= reach && !by_a_letter; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    by_a_letter = xx >= 0 && yy >= 0 && xx < w && yy < h && letter[static_cast<size_t>(yy) * w + xx];
                }
            if (!by_a_letter) continue;
            const std::uint32_t g = s.without.at(r.left + x, r.top + y);
            const double c = contrast(out.ink, g);
            if (c < out.worst) out.worst = c, out.ground = g;
        }
    return out;
}

// The visible part of a control: its rectangle as its parents clip it.
inline kit::Rect visible_rect(const kit::Control& c) {
    kit::Rect r = c.screen_rect();
    for (const kit::Control* p = c.parent(); p != nullptr; p = p->parent()) r = r.intersect(p->screen_rect());
    return r;
}

inline RECT inset(const kit::Rect& r, int x, int y) { return RECT{r.left + x, r.top + y, r.right - x, r.bottom - y}; }

// A text a control shows, and where.
struct TextArea {
    std::string what;
    RECT area;
};

// Every text shown inside `root`: labels, buttons, check and radio boxes,
// edit boxes (`areas` for each kind as the checks read it). Texts their
// parents hide more than half of (a list scrolled past them) are left to a
// shot that shows them.
inline std::vector<TextArea> text_areas(kit::Control& root, bool edit_boxes = true) {
    std::vector<TextArea> out;
    std::function<void(kit::Control&)> walk = [&](kit::Control& c) {
        if (!c.shown()) return;
        const kit::Rect full = c.screen_rect();
        const kit::Rect r = visible_rect(c);
        const bool mostly_shown = r.width() * r.height() * 2 >= full.width() * full.height() && !r.empty();
        std::string text;
        RECT area = inset(r, 0, 0);
        if (auto* l = dynamic_cast<kit::Label*>(&c)) {
            if (l->alpha() > 0) text = l->text();
        } else if (auto* b = dynamic_cast<kit::Button*>(&c)) {
            text = b->text();
            area = inset(r, 6, 5);
        } else if (auto* sb = dynamic_cast<kit::SuperButton*>(&c)) {
            text = sb->text();
            area = inset(r, 6, 6);
        } else if (auto* cb = dynamic_cast<kit::CheckBox*>(&c)) {
            text = cb->text();
            area.left += 24;  // the box itself is no text
        } else if (auto* e = dynamic_cast<kit::EditBox*>(&c); e && edit_boxes) {
            text = e->text();
            area = inset(r, 4, 4);
        }
        if (!text.empty() && mostly_shown && text.find_first_not_of(' ') != std::string::npos)
            out.push_back({c.name() + " \"" + text + "\"", area});
        for (kit::Control* child : c.children()) walk(*child);
    };
    walk(root);
    return out;
}

// Where each element of an icon list's rows lies in its row (1..5; an
// element no row has is empty), found as a click finds it.
inline std::vector<kit::Rect> row_elements(kit::IconList& list) {
    std::vector<kit::Rect> element(6);
    for (int y = 0; y < list.row_height(); ++y)
        for (int x = 0; x < list.width(); ++x) {
            const auto [row, e] = list.hit(x, y);
            if (row != 1 || e < 1 || e > 5) continue;
            kit::Rect& b = element[static_cast<size_t>(e)];
            if (b.empty())
                b = {x, y, x + 1, y + 1};
            else
                b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
        }
    return element;
}

}  // namespace uitest
