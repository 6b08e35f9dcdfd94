// The Rich Edit 2.0 view of the window runtime, read and written as RTF.
#include "platform/window.h"

#include <richedit.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

namespace {

bool load_rich_edit_library() {
    // Loaded once for the life of the process: windows of its classes may
    // exist until the very end.
    static const bool ok = LoadLibraryW(L"riched20.dll") != nullptr;
    return ok;
}

struct StreamSource {
    const char* data;
    size_t left;
};

DWORD CALLBACK read_source(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto* s = reinterpret_cast<StreamSource*>(cookie);
    size_t n = wanted > 0 ? static_cast<size_t>(wanted) : 0;
    if (n > s->left) n = s->left;
    memcpy(buffer, s->data, n);
    s->data += n;
    s->left -= n;
    *given = static_cast<LONG>(n);
    return 0;
}

struct StreamSink {
    std::string out;
    bool short_of_memory = false;
};

// The control calls this from inside its own code: running out of memory
// here must not unwind through it. The stream stops, and the caller hears
// of it once the control has returned.
DWORD CALLBACK write_sink(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* taken) {
    auto* sink = reinterpret_cast<StreamSink*>(cookie);
    *taken = 0;
    try {
        if (count > 0) sink->out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        sink->short_of_memory = true;
        return 1;
    } catch (const std::length_error&) {
        sink->short_of_memory = true;
        return 1;
    }
    *taken = count;
    return 0;
}

bool stream_in(HWND window, std::string_view rtf, WPARAM format) {
    StreamSource source{rtf.data(), rtf.size()};
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    es.pfnCallback = read_source;
    SendMessageW(window, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
    return es.dwError == 0;
}

CHARRANGE selection(HWND window) {
    CHARRANGE r{};
    SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

void select(HWND window, LONG from, LONG to) {
    CHARRANGE r{from, to};
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

}  // namespace

bool RichEdit::create(Window& parent, const Place& place, bool read_only) {
    if (!load_rich_edit_library()) return false;
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_NOHIDESEL | (read_only ? ES_READONLY : 0);
    if (!create_child(parent, RICHEDIT_CLASSW, style, 0, place, "")) return false;
    // The default limit is 32K characters; a game log is often far longer.
    SendMessageW(hwnd_, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(0x7FFFFFFE));
    return true;
}

std::string RichEdit::rtf() const {
    StreamSink sink;
    if (!hwnd_) return {};
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&sink);
    es.pfnCallback = write_sink;
    SendMessageW(hwnd_, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    if (sink.short_of_memory) throw std::bad_alloc();
    return std::move(sink.out);
}

bool RichEdit::set_rtf(std::string_view rtf) { return hwnd_ && stream_in(hwnd_, rtf, SF_RTF); }

bool RichEdit::append_rtf(std::string_view rtf, bool scroll_to_end) {
    if (!hwnd_) return false;
    // Painting the view after every insertion costs far more than the
    // insertion; the view is painted once when the thread is idle again.
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    CHARRANGE before = selection(hwnd_);
    int end = text_length();
    select(hwnd_, end, end);
    bool ok = stream_in(hwnd_, rtf, SF_RTF | SFF_SELECTION);
    // Keep what the player selected (to copy it); a bare caret follows the
    // log to its end.
    if (before.cpMin != before.cpMax) select(hwnd_, before.cpMin, before.cpMax);
    // Scrolling a view that may paint paints it at once.
    if (scroll_to_end) SendMessageW(hwnd_, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, FALSE);
    return ok;
}

int RichEdit::text_length() const {
    if (!hwnd_) return 0;
    GETTEXTLENGTHEX q{};
    q.flags = GTL_NUMCHARS | GTL_PRECISE;
    q.codepage = 1200;
    LRESULT n = SendMessageW(hwnd_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&q), 0);
    return n > 0 ? static_cast<int>(n) : 0;
}

std::wstring RichEdit::plain_text() const {
    int n = text_length();
    if (n <= 0) return {};
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    GETTEXTEX q{};
    q.cb = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    q.flags = GT_DEFAULT;
    q.codepage = 1200;
    LRESULT got = SendMessageW(hwnd_, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&q), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buf;
}

COLORREF RichEdit::color_at(int position) const {
    std::vector<COLORREF> one = colors(position, position + 1);
    return one.empty() ? kNoColor : one.front();
}

std::vector<COLORREF> RichEdit::colors(int from, int to) const {
    std::vector<COLORREF> out;
    if (!hwnd_ || to <= from) return out;
    out.reserve(static_cast<size_t>(to - from));
    // Each selection change would repaint and scroll the view.
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, EM_HIDESELECTION, TRUE, 0);
    CHARRANGE before = selection(hwnd_);
    POINT scroll{};
    SendMessageW(hwnd_, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    for (int i = from; i < to; ++i) {
        select(hwnd_, i, i + 1);
        CHARFORMAT2W cf{};
        cf.cbSize = sizeof(cf);
        SendMessageW(hwnd_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        out.push_back((cf.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : cf.crTextColor);
    }
    select(hwnd_, before.cpMin, before.cpMax);
    SendMessageW(hwnd_, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    SendMessageW(hwnd_, EM_HIDESELECTION, FALSE, 0);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
    return out;
}

void RichEdit::set_background_color(COLORREF color) {
    if (hwnd_) SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(color));
}

}  // namespace platform
