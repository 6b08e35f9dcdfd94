// The kit's drawing speed under Wine:
//  - a page cross-fade: one 960x576 form repainted whole every frame (a
//    full-size cover fading over a page), in frames per second, against the
//    100 frames per second a 200 ms fade at 10 ms ticks needs; then the same
//    fade driven by a real tween and timer, in milliseconds against its 200;
//  - one hover-fade step (a label's alpha change, which repaints only the
//    label), in microseconds, against the 20 ms tick it must fit in, and
//    against the full repaint;
//  - a wrapped label straight on the picture, in a grey that reads on no
//    part of it: each repaint fits the text's colour (or a shade) to the
//    pixels under it, in microseconds per paint.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit/tween.h"

namespace {

std::string picture_bytes(int w, int h, int seed) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                0xFF000000u | (((x * 255 / w + seed) & 255) << 16) | (((y * 255 / h) & 255) << 8) | ((seed * 3) & 255);
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring wpath = std::wstring(dir) + L"kit_bench_" + std::to_wstring(seed) + L".png";
    char path[MAX_PATH * 2];
    WideCharToMultiByte(936, 0, wpath.c_str(), -1, path, sizeof path, nullptr, nullptr);
    kit::testing::save_png(px, w, h, path);
    HANDLE f = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    if (f != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size;
        GetFileSizeEx(f, &size);
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        CloseHandle(f);
    }
    DeleteFileW(wpath.c_str());
    return bytes;
}

}  // namespace

int main() {
    kit::Form form;
    kit::FormOptions options;
    options.name = "bench";
    options.place = {0, 0, 960, 576};
    if (!form.create(options)) {
        std::printf("no window\n");
        return 1;
    }
    auto& wallpaper = form.add<kit::PictureBox>("wallpaper", {0, 0, 960, 576});
    wallpaper.set_image(picture_bytes(960, 576, 1));
    auto& page = form.add<kit::GroupBox>("page", {40, 40, 880, 496});
    page.set_ground(kit::rgb(0, 0, 0), 110, 12);
    auto& title = form.add<kit::Label>("title", {20, 16, 400, 30}, &page);
    title.set_look({kit::kFontLarge, true});
    title.set_text("\xB0\xE6\xB1\xBE\xC1\xD0\xB1\xED");  // 版本列表
    auto& list = form.add<kit::IconList>("list", {20, 60, 840, 420}, &page);
    kit::ElementLayout text{kit::ElementKind::Text, {20, 8, 500, 26}, kit::kFontSmall, true};
    list.set_element(2, text);
    list.set_row_height(42);
    for (int i = 0; i < 12; ++i) list.set_text(list.insert_row(), 2, "1.20." + std::to_string(i) + " \xD5\xFD\xCA\xBD\xB0\xE6");
    list.select_row(3);
    auto& hover = form.add<kit::Label>("hover", {600, 16, 120, 26}, &page);
    hover.set_text("\xD5\xFD\xCA\xBD\xB0\xE6");  // 正式版
    auto& mask = form.add<kit::PictureBox>("mask", {0, 0, 960, 576});
    mask.set_image(picture_bytes(960, 576, 90));
    kit::testing::pump(200);
    form.paint_now();

    // Whole-form repaints.
    const int frames = 200;
    double t0 = seconds_now();
    for (int i = 0; i < frames; ++i) {
        mask.set_alpha(255 - (i % 256));
        form.invalidate_all();
        form.paint_now();
    }
    double full = (seconds_now() - t0) / frames;
    double fps = 1.0 / full;

    // The fade as the page switch runs it: a range tween on a 10 ms timer.
    kit::RangeTween fade;
    bool done = false;
    std::uint64_t paints_before = form.paint_count();
    double f0 = seconds_now();
    fade.start_tween(255, 0, kit::EASE_CUBIC_OUT, [&](double v) { mask.set_alpha(static_cast<int>(v)); },
                     [&] { done = true; }, 10, 200);
    while (!done) {
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    form.paint_now();
    double fade_ms = (seconds_now() - f0) * 1000;
    std::uint64_t fade_paints = form.paint_count() - paints_before;

    // Hover-fade steps: the label's alpha from 155 to 255 and back by 20.
    mask.set_visible(false);
    form.paint_now();
    const int steps = 400;
    int alpha = 155, dir = 20;
    double h0 = seconds_now();
    for (int i = 0; i < steps; ++i) {
        alpha += dir;
        if (alpha >= 255 || alpha <= 155) dir = -dir;
        hover.set_alpha(alpha);
        form.paint_now();
    }
    double step = (seconds_now() - h0) / steps;

    // A wrapped label on the picture itself, fitted at every paint.
    hover.set_alpha(255);
    page.set_visible(false);
    auto& over = form.add<kit::Label>("over", {120, 300, 382, 120});
    over.set_look({kit::kFontSmall, false, kit::TextAlign::Left, true});
    over.set_colour(kit::rgb(128, 128, 128));
    over.set_text("The game folder holds the versions, the libraries and the saved worlds; a launch reads what it "
                  "needs from it and writes the game's log beside them. \xB0\xE6\xB1\xBE\xC1\xD0\xB1\xED");
    form.paint_now();
    const int fits = 200;
    double o0 = seconds_now();
    for (int i = 0; i < fits; ++i) {
        over.invalidate();
        form.paint_now();
    }
    double fitted = (seconds_now() - o0) / fits;

    std::printf("kit: full 960x576 repaint   %8.2f ms/frame  %7.1f frames/s  (x%.2f the 100 frames/s a 200 ms fade "
                "at 10 ms needs)\n",
                full * 1000, fps, fps / 100.0);
    std::printf("kit: page cross-fade (tween) %7.1f ms for the 200 ms fade  (x%.2f), %llu paints\n", fade_ms,
                fade_ms / 200.0, static_cast<unsigned long long>(fade_paints));
    std::printf("kit: one hover-fade step      %7.1f us  (%.3f of its 20 ms tick; %.3f of a full repaint)\n",
                step * 1e6, step / 0.020, step / full);
    std::printf("kit: wrapped label on the picture %7.1f us a paint  (%.3f of a full repaint)\n", fitted * 1e6,
                fitted / full);
    return 0;
}
