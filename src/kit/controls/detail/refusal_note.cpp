#include "kit/controls/detail/refusal_note.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

#include "kit/controls/text.h"
#include "kit/detail/text_breaks.h"
#include "platform/utf16.h"
#include "platform/drawing_scope.h"

namespace kit::detail {

namespace {

const wchar_t kNoteClass[] = L"TavroEditNote";
constexpr UINT_PTR kNoteTimer = 1;
constexpr UINT kNoteMs = 5000;
// In the launcher's voice, naming the first character refused:
// 启动器无法保存“X”这类字符，已撤销输入。
std::wstring refusal_text(const std::wstring& named) {
    return L"\x542F\x52A8\x5668\x65E0\x6CD5\x4FDD\x5B58\x201C" + named +
           L"\x201D\x8FD9\x7C7B\x5B57\x7B26\xFF0C\x5DF2\x64A4\x9500\x8F93\x5165\x3002";
}
// Under a password box, whose characters nobody beside the player may
// read: 启动器无法保存刚输入的字符，已撤销输入。
const wchar_t kPasswordRefusal[] =
    L"\x542F\x52A8\x5668\x65E0\x6CD5\x4FDD\x5B58\x521A\x8F93\x5165\x7684\x5B57\x7B26\xFF0C\x5DF2\x64A4"
    L"\x9500\x8F93\x5165\x3002";

// How the note names a refused character (one UTF-16 unit or a surrogate
// pair): itself where the note's face draws it, else its code point, so
// that an emoji is one character named, not two empty boxes.
std::wstring name_of(const std::wstring& character, HDC dc) {
    if (character.size() == 1) {
        WORD glyph = 0;
        if (GetGlyphIndicesW(dc, character.c_str(), 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF)
            return character;
    }
    const unsigned code = character.empty() ? 0 : static_cast<unsigned>(platform::code_point_at(character, 0));
    wchar_t name[16];
    std::swprintf(name, 16, L"U+%04X", code);
    return name;
}

// `text` broken into lines no wider than `width` pixels where a reader
// expects a break (as every wrapped text of the kit: no line begun with a
// closing mark nor ended with an opening one, nothing drawn with a
// character parted from it); the lines joined by "\n".
std::wstring broken_into_lines(HDC dc, const std::wstring& text, int width) {
    const std::wstring_view all(text);
    std::wstring out;
    for (size_t pos = 0; pos < all.size();) {
        const size_t end = line_end(all, pos, [&](size_t, size_t to) {
            SIZE size{};
            GetTextExtentPoint32W(dc, all.data() + pos, static_cast<int>(to - pos), &size);
            return size.cx <= width;
        });
        if (!out.empty()) out += L'\n';
        out.append(all.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

LRESULT CALLBACK note_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        const platform::PaintScope paint(hwnd);
        HDC dc = paint.dc();
        RECT rc;
        GetClientRect(hwnd, &rc);
        {
            const platform::GdiObject ground(CreateSolidBrush(RGB(120, 28, 36)));
            FillRect(dc, &rc, static_cast<HBRUSH>(ground.get()));
        }
        const platform::Selected with_font(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        InflateRect(&rc, -8, -4);
        wchar_t text[256] = L"";
        const int n = GetWindowTextW(hwnd, text, 256);
        DrawTextW(dc, text, n, &rc, DT_LEFT | DT_TOP | DT_NOPREFIX);
        return 0;
    }
    case WM_TIMER:
        if (wparam == kNoteTimer) {
            KillTimer(hwnd, kNoteTimer);
            ShowWindow(hwnd, SW_HIDE);
        }
        return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// What a note must leave in sight: the controls a player reads or uses
// (containers and pictures behind them do not count), as far as their
// parents show them; a label by the extent of its text.
void collect_in_sight(const Control& c, const Control& box, std::vector<Rect>& out) {
    if (!c.shown() || &c == &box) return;
    for (const Control* child : c.children()) collect_in_sight(*child, box, out);
    const Kind kind = c.kind();
    if (kind == Kind::GroupBox || kind == Kind::TabControl || kind == Kind::PictureBox || kind == Kind::Component)
        return;
    Rect r = c.screen_rect();
    if (auto* label = dynamic_cast<const Label*>(&c)) {
        const std::string text = label->text();
        if (text.empty()) return;
        const TextLook look = label->look();
        if (!look.wrap) {
            const int w = std::min(r.width(), static_cast<int>(std::ceil(text_width(text, look))) + 2);
            if (look.align == TextAlign::Center) r.left += (r.width() - w) / 2;
            if (look.align == TextAlign::Right) r.left = r.right - w;
            r.right = r.left + w;
        }
    }
    for (const Control* p = c.parent(); p != nullptr; p = p->parent()) r = r.intersect(p->screen_rect());
    if (!r.empty()) out.push_back(r);
}

Rect note_place(const Control& edit, HDC dc, const std::wstring& note, std::wstring& shown) {
    const Rect box = edit.screen_rect();  // in the form's client area
    const Host* host = edit.host();
    RECT client{};
    GetClientRect(host->handle(), &client);
    std::vector<Rect> in_sight;
    for (const Control* root : host->roots()) collect_in_sight(*root, edit, in_sight);
    const auto free = [&](const Rect& r) {
        if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom) return false;
        for (const Rect& other : in_sight)
            if (!r.intersect(other).empty()) return false;
        return true;
    };
    const auto size_of = [&](const std::wstring& text) {
        RECT t{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_CALCRECT | DT_NOPREFIX);
        return SIZE{t.right + 16, t.bottom + 8};
    };
    constexpr int kGap = 4;
    // On one line: under the box, over it, to its right, to its left.
    const SIZE one = size_of(note);
    const int beside_top = box.top + (box.height() - one.cy) / 2;
    const Rect lined[] = {
        {box.left, box.bottom + kGap, box.left + one.cx, box.bottom + kGap + one.cy},
        {box.left, box.top - kGap - one.cy, box.left + one.cx, box.top - kGap},
        {box.right + kGap, beside_top, box.right + kGap + one.cx, beside_top + one.cy},
        {box.left - kGap - one.cx, beside_top, box.left - kGap, beside_top + one.cy},
    };
    shown = note;
    for (const Rect& r : lined)
        if (free(r)) return r;
    // Broken into lines in the room to the box's right, then to its left.
    for (int side = 0; side < 2; ++side)
        for (int width = static_cast<int>(client.right); width >= 96; width -= 8) {
            const std::wstring lines = broken_into_lines(dc, note, width - 16);
            const SIZE size = size_of(lines);
            const int top = std::max(0, box.top + (box.height() - static_cast<int>(size.cy)) / 2);
            const int left = side == 0 ? box.right + kGap : box.left - kGap - size.cx;
            const Rect r{left, top, left + size.cx, top + size.cy};
            if (free(r)) {
                shown = lines;
                return r;
            }
        }
    // Nowhere free: under the box (over it where the window ends below).
    int top = box.bottom + kGap;
    if (top + one.cy > client.bottom) top = std::max(0, box.top - kGap - static_cast<int>(one.cy));
    const int left = std::max(0, std::min(box.left, static_cast<int>(client.right) - static_cast<int>(one.cx)));
    return {left, top, left + one.cx, top + one.cy};
}

}  // namespace

HWND__* show_refusal_note(HWND__* note, const Control& box, void* font, const std::wstring& refused, bool masked) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = note_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kNoteClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return nullptr;
    // Worded and placed before any window is made or shown, on a context
    // of its own measuring as the note's does: a note that runs short
    // half-way leaves no context held and no window the box does not know.
    std::wstring shown;
    Rect place;
    {
        const platform::MemoryDc dc;
        const platform::Selected with_font(dc.get(), static_cast<HFONT>(font));
        const std::wstring text = masked ? std::wstring(kPasswordRefusal) : refusal_text(name_of(refused, dc.get()));
        place = note_place(box, dc.get(), text, shown);
    }
    if (note == nullptr || !IsWindow(note)) {
        // A child of the form, as the edit window is: it moves with the
        // window and lies in its z-order, over the form's own drawing.
        note = CreateWindowExW(0, kNoteClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, box.host()->handle(),
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        if (note == nullptr) return nullptr;
    }
    SetWindowLongPtrW(note, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(font));
    SetWindowTextW(note, shown.c_str());
    SetWindowPos(note, HWND_TOP, place.left, place.top, place.width(), place.height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(note, nullptr, TRUE);
    SetTimer(note, kNoteTimer, kNoteMs, nullptr);
    return note;
}

}  // namespace kit::detail
