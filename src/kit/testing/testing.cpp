#include "kit/testing/testing.h"

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "imaging/gdiplus_startup.h"
#include "kit/controls.h"
#include "kit/detail/painter.h"
#include "kit/form.h"
#include "platform/drawing_scope.h"
#include "platform/text.h"

// The GDI+ headers use min and max unqualified.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace kit::testing {

namespace {

std::string utf8(std::string_view cp936) { return platform::u16_to_utf8(platform::gbk_to_u16(cp936)); }

void quote(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void field(std::string& out, const char* name, long long value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
}
void flag(std::string& out, const char* name, bool value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += value ? "true" : "false";
}
void text(std::string& out, const char* name, std::string_view value) {
    out += ",\"";
    out += name;
    out += "\":";
    quote(out, utf8(value));
}

Control* target(Form& form, std::string_view name) {
    Control* c = form.find(name);
    if (c == nullptr || !c->shown()) return nullptr;
    return c;
}

// Layout dumps when TAVRO_KIT_LAYOUT names a folder: the kit's paint
// listener is set before main of any program this unit is linked into
// (every program that calls one of these hooks).
[[maybe_unused]] const bool g_layout_dumps = [] {
    const char* folder = std::getenv("TAVRO_KIT_LAYOUT");
    if (folder != nullptr && *folder != '\0')
        set_paint_listener([](const Form& form) { dump_layout_if_asked(form); });
    return true;
}();

LPARAM point_in(Control* c, int x, int y) {
    Rect r = c->screen_rect();
    int px = x < 0 ? r.left + r.width() / 2 : r.left + x;
    int py = y < 0 ? r.top + r.height() / 2 : r.top + y;
    return MAKELPARAM(px, py);
}

// A test that drives the pointer through these helpers is its only
// pointer. The real one is the display's, shared by every program on it:
// it rests wherever it was left, other programs' windows come and go over
// ours, and the system reports what that does to it as a hand's doing, with
// a move at its place (a window over it went away) or a leave (it is over
// our window no more: Wine watches it once a form asks to hear of the
// pointer's leaving). Either would take the hover from the control the test
// hovered, in the middle of the fade the test waits for. While a press made
// here is held, the form has the capture as well, and the system sends it
// every pointer message of the thread wherever the real pointer is: a move
// would drag the held control to the real pointer (a slider to its end).
//
// So messages posted here carry kOurs in their wParam, which the system
// leaves unused for moves, leaves and the left, right and middle buttons,
// and a hook on the thread (set with the first message posted here) takes
// it off again; of the rest, moves and leaves are dropped, and so is every
// pointer message while a press is held. A test that drives the real
// pointer itself turns that off.
constexpr WPARAM kOurs = 0x40000000;
thread_local bool t_holding = false;
thread_local bool t_real_pointer = false;
thread_local HHOOK t_hook = nullptr;

bool may_mark(UINT message) {
    return message == WM_MOUSEMOVE || message == WM_MOUSELEAVE ||
           (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
}

LRESULT CALLBACK keep_our_pointer(int code, WPARAM removed, LPARAM lparam) {
    if (code == HC_ACTION && removed == PM_REMOVE) {
        auto* msg = reinterpret_cast<MSG*>(lparam);
        const bool pointer = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
        if (pointer || msg->message == WM_MOUSELEAVE) {
            const bool ours = may_mark(msg->message) && (msg->wParam & kOurs) != 0;
            const bool moves_hover = msg->message == WM_MOUSEMOVE || msg->message == WM_MOUSELEAVE;
            if (ours)
                msg->wParam &= ~kOurs;
            else if (!t_real_pointer && (moves_hover || (t_holding && pointer)))
                msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, removed, lparam);
}

// Posts a pointer message, marked as the test's once the hook is in place.
void post_ours(Form& form, UINT message, WPARAM wparam, LPARAM lparam) {
    if (t_hook == nullptr) t_hook = SetWindowsHookExW(WH_GETMESSAGE, keep_our_pointer, nullptr, GetCurrentThreadId());
    PostMessageW(form.handle(), message, wparam | (t_hook != nullptr && may_mark(message) ? kOurs : 0), lparam);
}

// Posts pointer messages at one point of a control, then dispatches them.
// `holding` says whether the left button is down once they are handled.
bool post_at(Form& form, std::string_view name, int x, int y, std::initializer_list<std::pair<UINT, WPARAM>> messages,
             bool holding, bool need_shown = true) {
    Control* c = need_shown ? target(form, name) : form.find(name);
    if (c == nullptr) return false;
    LPARAM at = point_in(c, x, y);
    for (auto [message, wparam] : messages) {
        if (message == WM_LBUTTONDOWN) t_holding = true;
        post_ours(form, message, wparam, at);
    }
    pump();
    t_holding = holding;
    return true;
}
}  // namespace

std::string layout_json(const Form& form) {
    std::string out = "{\"form\":";
    quote(out, utf8(form.name()));
    Place p = form.place();
    field(out, "width", p.width);
    field(out, "height", p.height);
    field(out, "opacity", form.opacity());
    out += ",\"controls\":[";
    bool first = true;
    for (Control* c : form.controls()) {
        if (c->kind() == Kind::Component) continue;
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        quote(out, utf8(c->name()));
        out += ",\"kind\":";
        quote(out, kind_name(c->kind()));
        text(out, "parent", c->parent() != nullptr ? c->parent()->name() : std::string());
        Rect r = c->screen_rect();
        Place pl = c->place();
        field(out, "x", r.left);
        field(out, "y", r.top);
        field(out, "left", pl.left);
        field(out, "top", pl.top);
        field(out, "width", pl.width);
        field(out, "height", pl.height);
        flag(out, "visible", c->visible());
        flag(out, "shown", c->shown());
        flag(out, "enabled", c->enabled());
        flag(out, "hovered", c->hovered());
        flag(out, "pressed", c->pressed());
        if (auto* l = dynamic_cast<Label*>(c)) {
            text(out, "text", l->text());
            field(out, "alpha", l->alpha());
            flag(out, "selected", l->selected());
        } else if (auto* e = dynamic_cast<EditBox*>(c)) {
            text(out, "text", e->masked() ? std::string() : e->text());
            flag(out, "masked", e->masked());
            flag(out, "focused", e->focused());
        } else if (auto* x = dynamic_cast<CheckBox*>(c)) {
            text(out, "text", x->text());
            flag(out, "checked", x->checked());
        } else if (auto* s = dynamic_cast<Slider*>(c)) {
            field(out, "position", s->position());
            field(out, "filled", s->filled_length());
        } else if (auto* b = dynamic_cast<ScrollBar*>(c)) {
            field(out, "position", b->position());
            field(out, "minimum", b->minimum());
            field(out, "maximum", b->maximum());
        } else if (auto* t = dynamic_cast<TabControl*>(c)) {
            field(out, "page", t->page());
        } else if (auto* g = dynamic_cast<ProgressBar*>(c)) {
            field(out, "value", g->value());
        } else if (auto* pic = dynamic_cast<PictureBox*>(c)) {
            field(out, "alpha", pic->alpha());
            flag(out, "picture", pic->has_picture());
        } else if (auto* grp = dynamic_cast<GroupBox*>(c)) {
            field(out, "alpha", grp->alpha());
        } else if (auto* btn = dynamic_cast<Button*>(c)) {
            text(out, "text", btn->text());
            flag(out, "blocked", btn->input_blocked());
        } else if (auto* sb = dynamic_cast<SuperButton*>(c)) {
            text(out, "text", sb->text());
        } else if (auto* list = dynamic_cast<IconList*>(c)) {
            field(out, "rows", list->row_count());
            field(out, "selected", list->selected_row());
            field(out, "row_height", list->row_height());
        }
        out += '}';
    }
    out += "]}";
    return out;
}

bool dump_layout_if_asked(const Form& form) {
    static const char* folder = std::getenv("TAVRO_KIT_LAYOUT");
    if (folder == nullptr || *folder == '\0') return false;
    static std::map<const Form*, std::string> last;
    std::string json = layout_json(form);
    std::string& previous = last[&form];
    if (json == previous) return false;
    previous = json;
    std::wstring path = platform::to_wide(folder) + L"\\" + platform::to_wide(form.name().empty() ? "form" : form.name()) +
                        L".json";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == json.size();
}

void pump(int ms) {
    // Each pass dispatches everything waiting (a posted click runs its
    // handler, and the box it opens, before pump returns), for at most
    // kDrainMs: a window that keeps its queue from ever emptying must not
    // hold the test for ever. Then messages are dispatched as they come
    // until `ms` have passed.
    constexpr ULONGLONG kDrainMs = 2000;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    MSG msg;
    auto pass = [&] {
        const ULONGLONG until = std::max(end, GetTickCount64() + kDrainMs);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (GetTickCount64() >= until) return;
        }
    };
    pass();
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        pass();
    }
}

void follow_real_pointer(bool on) { t_real_pointer = on; }

void end_of_test() {
    if (t_hook != nullptr) UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
    t_holding = false;
    t_real_pointer = false;
}

bool hover(Form& form, std::string_view name, int x, int y) {
    return post_at(form, name, x, y, {{WM_MOUSEMOVE, 0}}, t_holding);
}

bool leave(Form& form) {
    post_ours(form, WM_MOUSELEAVE, 0, 0);
    pump();
    return true;
}


bool press(Form& form, std::string_view name, int x, int y) {
    return post_at(form, name, x, y, {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}}, true);
}

bool release(Form& form, std::string_view name, int x, int y) {
    return post_at(form, name, x, y, {{WM_LBUTTONUP, 0}}, false, false);
}

bool click(Form& form, std::string_view name, int x, int y) {
    return post_at(form, name, x, y, {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}}, false);
}

bool double_click(Form& form, std::string_view name, int x, int y) {
    return post_at(form, name, x, y,
                   {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDBLCLK, MK_LBUTTON},
                    {WM_LBUTTONUP, 0}},
                   false);
}

bool right_click(Form& form, std::string_view name, int x, int y) {
    return post_at(form, name, x, y, {{WM_MOUSEMOVE, 0}, {WM_RBUTTONDOWN, MK_RBUTTON}, {WM_RBUTTONUP, 0}}, t_holding);
}

bool wheel(Form& form, std::string_view name, int distance) {
    Control* c = target(form, name);
    if (c == nullptr) return false;
    post_ours(form, WM_MOUSEMOVE, 0, point_in(c, -1, -1));
    Rect r = c->screen_rect();
    POINT p{r.left + r.width() / 2, r.top + r.height() / 2};
    ClientToScreen(form.handle(), &p);
    PostMessageW(form.handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(distance))),
                 MAKELPARAM(p.x, p.y));
    pump();
    return true;
}

bool type_text(Form& form, std::string_view name, std::wstring_view text) {
    auto* edit = dynamic_cast<EditBox*>(target(form, name));
    if (edit == nullptr || edit->edit_handle() == nullptr) return false;
    edit->focus();
    pump();
    for (wchar_t ch : text) SendMessageW(edit->edit_handle(), WM_CHAR, static_cast<WPARAM>(ch), 1);
    pump();
    return true;
}

bool key(Form& form, std::string_view name, unsigned virtual_key, bool ctrl) {
    auto* edit = dynamic_cast<EditBox*>(target(form, name));
    if (edit == nullptr || edit->edit_handle() == nullptr) return false;
    edit->focus();
    HWND h = edit->edit_handle();
    if (ctrl && virtual_key >= 'A' && virtual_key <= 'Z') {
        // What the keyboard sends for Ctrl+letter: the control character.
        SendMessageW(h, WM_CHAR, virtual_key - 'A' + 1, 1);
    } else {
        SendMessageW(h, WM_KEYDOWN, virtual_key, 1);
        SendMessageW(h, WM_KEYUP, virtual_key, 0xC0000001);
    }
    pump();
    return true;
}

bool press_key(unsigned virtual_key, bool shift, bool ctrl) {
    HWND target = GetFocus();
    if (target == nullptr) return false;
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE was[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(was));
    if (shift) keys[VK_SHIFT] = 0x80;
    if (ctrl) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    if (shift || ctrl) SetKeyboardState(keys);
    const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, virtual_key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(target, WM_KEYUP, virtual_key, 0xC0000001 | (static_cast<LPARAM>(scan) << 16));
    pump();
    if (shift || ctrl) {
        // Only the keys this call held go back: the rest is the system's.
        GetKeyboardState(keys);
        keys[VK_SHIFT] = was[VK_SHIFT];
        keys[VK_CONTROL] = was[VK_CONTROL];
        keys[VK_LCONTROL] = was[VK_LCONTROL];
        SetKeyboardState(keys);
    }
    return true;
}

bool type_at_focus(std::wstring_view text) {
    for (wchar_t ch : text) {
        HWND target = GetFocus();
        if (target == nullptr) return false;
        PostMessageW(target, WM_CHAR, static_cast<WPARAM>(ch), 1);
        pump();
    }
    return true;
}

namespace {
// What `source` shows in its first width x height pixels, opaque.
bool capture_dc(HDC source, int width, int height, std::vector<std::uint32_t>& pixels) {
    HDC memory = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = platform::top_down_dib(source, width, height, bits);
    bool ok = false;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        auto* p = static_cast<const std::uint32_t*>(bits);
        pixels.assign(p, p + static_cast<size_t>(width) * height);
        for (auto& px : pixels) px |= 0xFF000000u;
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    return ok;
}
}  // namespace

TextInkHidden::TextInkHidden(Form& form) : form_(form) {
    detail::set_text_ink_shown(false);
    form_.invalidate_all();
    form_.paint_now();
}

TextInkHidden::~TextInkHidden() {
    detail::set_text_ink_shown(true);
    form_.invalidate_all();
    form_.paint_now();
}

bool capture_window(HWND__* window, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    RECT r;
    if (window == nullptr || !GetWindowRect(window, &r)) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    // The window's own device context: what the window has drawn, children
    // included, whatever other windows lie over it on the screen.
    HDC screen = GetWindowDC(window);
    if (screen == nullptr) return false;
    const bool ok = capture_dc(screen, width, height, pixels);
    ReleaseDC(window, screen);
    return ok;
}

bool capture_screen(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    const bool ok = capture_dc(screen, width, height, pixels);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool save_png(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path) {
    namespace gp = Gdiplus::DllExports;
    using namespace Gdiplus;
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return false;
    if (!imaging::ensure_gdiplus_started()) return false;
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                      reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels.data())),
                                      &bitmap) != Ok)
        return false;
    // The PNG encoder's id, looked up among the installed encoders.
    static const GUID png_format = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    UINT count = 0, size = 0;
    gp::GdipGetImageEncodersSize(&count, &size);
    std::string buffer(size, '\0');
    CLSID encoder{};
    bool found = false;
    if (size > 0 && gp::GdipGetImageEncoders(count, size, reinterpret_cast<ImageCodecInfo*>(buffer.data())) == Ok) {
        auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
        for (UINT i = 0; i < count; ++i) {
            if (IsEqualGUID(codecs[i].FormatID, png_format)) {
                encoder = codecs[i].Clsid;
                found = true;
                break;
            }
        }
    }
    std::wstring file = platform::to_wide(path);
    bool ok = found && gp::GdipSaveImageToFile(bitmap, file.c_str(), &encoder, nullptr) == Ok;
    gp::GdipDisposeImage(bitmap);
    return ok;
}

}  // namespace kit::testing
