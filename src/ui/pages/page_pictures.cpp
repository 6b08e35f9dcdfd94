/*
 * Draws the pages' small pictures in memory and returns them as bitmap file bytes through
 * detail::bmp_bytes. The badge is drawn with GDI, ground and words together, into a top-down DIB.
 * It is then copied pixel by pixel into a buffer where the corners outside a rounded rectangle
 * become fully transparent. The head and the category icons are filled straight into 32-bit
 * buffers with alpha in the top byte. The badge and the icons share inside_rounded for their
 * rounded corners.
 */
#include "ui/pages/page_pictures.h"

#include <windows.h>

#include <vector>

#include "kit/theme.h"
#include "platform/drawing_scope.h"
#include "ui/detail/bitmap_bytes.h"

namespace ui {

namespace {

struct Badge {
    const wchar_t* text;
    COLORREF ground;
};

// Each kind's words on its colour, deep enough for white words to read at
// 4.5:1 and more; the yellow is light, and carries dark words.
Badge badge_of(int32_t type) {
    switch (type) {
        case 1: return {L"\x6B63\x7248\x9A8C\x8BC1", RGB(30, 128, 50)};    // 正版验证
        case 2: return {L"\x79BB\x7EBF\x9A8C\x8BC1", RGB(88, 96, 112)};    // 离线验证
        case 3: return {L"\x901A\x884C\x8BC1", RGB(214, 162, 28)};          // 通行证
        case 4: return {L"\x5916\x7F6E\x767B\x5F55", RGB(40, 100, 200)};   // 外置登录
        default: return {L"\x8FDB\x5165\x7BA1\x7406", RGB(196, 46, 46)};   // 进入管理
    }
}

// Inside a rounded rectangle of radius r (pixel centres).
bool inside_rounded(int x, int y, int w, int h, int r) {
    // The point is clamped into the inner rectangle lying r from each edge; only corner pixels end
    // up away from their clamp point. For a 73 by 28 badge with r 6, pixel (0, 0) clamps to (6,
    // 6), and 72 > 36 puts it outside; pixel (3, 3) gives 18 and stays inside.
    int cx = x < r ? r : (x >= w - r ? w - r - 1 : x);
    int cy = y < r ? r : (y >= h - r ? h - r - 1 : y);
    int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

std::string account_badge_picture(int32_t type) {
    const int w = 73, h = 28;
    Badge badge = badge_of(type);
    void* bits = nullptr;
    // Each made or selected for the drawing is let go however it ends (the
    // pixels' room may run short).
    const platform::MemoryDc memory;
    HDC dc = memory.get();
    const platform::GdiObject bmp(platform::top_down_dib(dc, w, h, bits));
    // A failed DC, bitmap or pixel pointer gives empty bytes; the guards declared above still
    // release whatever was made.
    if (!dc || !bmp || !bits) return {};
    const platform::Selected with_bitmap(dc, bmp.get());
    RECT all{0, 0, w, h};
    // The ground and the words both come from the kit's state colours for the kind's colour and
    // white, not straight from badge.ground.
    const kit::StateColours colours = kit::state_colours(badge.ground, kit::rgb(255, 255, 255));
    {
        const platform::GdiObject brush(CreateSolidBrush(colours.ground));
        FillRect(dc, &all, static_cast<HBRUSH>(brush.get()));
    }
    const platform::GdiObject font(CreateFontW(-15, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                               DEFAULT_PITCH, L"\x5FAE\x8F6F\x96C5\x9ED1"));
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    {
        const platform::Selected with_font(dc, font.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colours.text);
        DrawTextW(dc, badge.text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The flush makes GDI's pending fill and text reach the DIB's bits before they are read
    // through src.
    GdiFlush();
    const uint32_t* src = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = static_cast<size_t>(y) * w + x;
            // The top byte GDI leaves is ignored: pixels inside the rounded rectangle get full
            // alpha, and pixels outside become 0, fully transparent.
            px[i] = inside_rounded(x, y, w, h, 6) ? (0xFF000000u | (src[i] & 0x00FFFFFFu)) : 0;
        }
    return detail::bmp_bytes(px, w, h);
}

std::string default_head_picture() {
    // A plain face: skin, dark hair band, two eyes and a mouth.
    const int n = 38;
    // Every pixel starts as the skin colour at full alpha. The fills overwrite blocks over
    // half-open ranges, so fill(0, 0, n, 10) covers rows 0 to 9.
    std::vector<uint32_t> px(n * n, 0xFFC69C7Cu);
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) px[y * n + x] = c;
    };
    fill(0, 0, n, 10, 0xFF3B2A1Eu);
    fill(0, 10, 4, 16, 0xFF3B2A1Eu);
    fill(34, 10, 38, 16, 0xFF3B2A1Eu);
    // The eyes mirror each other: the left one is white at 7..11 then iris at 12..15, the right
    // one is iris at 22..25 then white at 26..30.
    fill(7, 18, 12, 23, 0xFFFFFFFFu);
    fill(12, 18, 16, 23, 0xFF4A3A8Cu);
    fill(22, 18, 26, 23, 0xFF4A3A8Cu);
    fill(26, 18, 31, 23, 0xFFFFFFFFu);
    fill(15, 27, 23, 30, 0xFF8A4E3Cu);
    return detail::bmp_bytes(px, n, n);
}

std::string category_icon_picture(int32_t category) {
    const int n = 24;
    uint32_t colour = category == 1   ? 0xFF3FB950u
                      : category == 2 ? 0xFFF0A030u
                      : category == 3 ? 0xFF4A90E2u
                      : category == 4 ? 0xFF9A8478u
                                      : 0xFFB0B4BCu;
    std::vector<uint32_t> px(n * n, 0);
    // The icon is a 20 by 20 rounded square inside a 2-pixel transparent margin; the coordinates
    // are shifted by 2 for the corner test.
    for (int y = 2; y < n - 2; ++y)
        for (int x = 2; x < n - 2; ++x)
            if (inside_rounded(x - 2, y - 2, n - 4, n - 4, 4)) {
                bool top = y < 9;
                // Rows above 9 take the full colour, and the rows below take each channel halved.
                // The mask clears each channel's low bit so the shift cannot carry it into the
                // next channel: 0x3FB950 becomes 0x1F5C28.
                px[y * n + x] = top ? (colour | 0xFF000000u) : ((colour & 0x00FEFEFEu) >> 1 | 0xFF000000u);
            }
    return detail::bmp_bytes(px, n, n);
}

}  // namespace ui
