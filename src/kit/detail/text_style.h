// How a text is set: face, size, weight, alignment and whether it wraps.
#pragma once

#include <string>

namespace kit::detail {

enum class Align { Near, Center, Far };

struct TextStyle {
    std::wstring face = L"\x5FAE\x8F6F\x96C5\x9ED1";  // 微软雅黑
    float size_pt = 11;
    bool bold = false;
    Align horizontal = Align::Near;
    Align vertical = Align::Center;
    bool wrap = false;
    // On an opaque ground of its control's own, whose colours were chosen
    // for it (a heavy button, a chip): drawn as it is, never fitted to the
    // pixels around it (see Painter::draw_text).
    bool own_ground = false;
};

}  // namespace kit::detail
