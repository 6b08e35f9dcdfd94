// The form's back buffer and its painting: what is marked is drawn into the
// buffer and copied to the screen; a picture of the whole window is drawn
// for whoever asks.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "kit/detail/form_message.h"
#include "kit/detail/painter.h"
#include "kit/form.h"
#include "platform/drawing_scope.h"
#include "platform/out_of_memory.h"

namespace kit {

namespace {

std::atomic<PaintListener> g_paint_listener{nullptr};

}  // namespace

PaintListener set_paint_listener(PaintListener listener) { return g_paint_listener.exchange(listener); }

void Form::ensure_buffer() {
    if (hwnd_ == nullptr) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    int w = std::max<int>(1, r.right - r.left);
    int h = std::max<int>(1, r.bottom - r.top);
    if (buffer_bitmap_ != nullptr && surface_ && w == buffer_width_ && h == buffer_height_) return;
    release_buffer();
    // Made before the bitmap: a buffer without its surface would never be
    // painted into, nor made again.
    auto surface = std::make_unique<detail::Surface>();
    void* bits = nullptr;
    HBITMAP bitmap = platform::top_down_dib(nullptr, w, h, bits);
    if (bitmap == nullptr) return;
    buffer_bitmap_ = bitmap;
    buffer_bits_ = bits;
    buffer_width_ = w;
    buffer_height_ = h;
    surface_ = std::move(surface);
    surface_->attach(bits, w, h);
    layout_dirty_ = true;
}

void Form::release_buffer() {
    surface_.reset();
    if (buffer_bitmap_ != nullptr) DeleteObject(static_cast<HBITMAP>(buffer_bitmap_));
    buffer_bitmap_ = buffer_bits_ = nullptr;
    buffer_width_ = buffer_height_ = 0;
}

void Form::invalidate(const Rect& rect) {
    if (hwnd_ == nullptr || rect.empty()) return;
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(hwnd_, &r, FALSE);
}

void Form::invalidate_all() {
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Form::let_go_of_buffer() {
    // The next paint makes a new buffer and draws only what it was asked
    // for: the rest of that buffer is not what the screen shows. Whatever
    // needs the whole window asks picture() for it.
    release_buffer();
}

bool Form::picture(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (hwnd_ == nullptr) return false;
    RECT r;
    GetClientRect(hwnd_, &r);
    const int w = std::max<int>(1, r.right - r.left), h = std::max<int>(1, r.bottom - r.top);
    void* bits = nullptr;
    const platform::GdiObject bitmap(platform::top_down_dib(nullptr, w, h, bits));
    if (!bitmap) return false;
    {
        detail::Surface surface;
        if (!surface.attach(bits, w, h)) return false;
        render(surface, w, h, {0, 0, w, h});
    }
    {
        // The system draws the boxes' text in their own windows: each shown
        // one prints itself where it lies, within the part of it that shows.
        const platform::MemoryDc memory;
        const platform::Selected selected(memory.get(), bitmap.get());
        for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child)) continue;
            RECT cr;
            GetWindowRect(child, &cr);
            MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&cr), 2);
            const int saved = SaveDC(memory.get());
            HRGN clip = CreateRectRgn(0, 0, 0, 0);
            if (GetWindowRgn(child, clip) == ERROR) SetRectRgn(clip, 0, 0, cr.right - cr.left, cr.bottom - cr.top);
            OffsetRgn(clip, cr.left, cr.top);
            SelectClipRgn(memory.get(), clip);
            DeleteObject(clip);
            SetViewportOrgEx(memory.get(), cr.left, cr.top, nullptr);
            SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(memory.get()),
                         PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
            RestoreDC(memory.get(), saved);
        }
        GdiFlush();
    }
    const auto* from = static_cast<const std::uint32_t*>(bits);
    pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | (from[i] & 0xFFFFFFu);
    width = w;
    height = h;
    return true;
}

void Form::paint_now() {
    if (hwnd_ != nullptr) UpdateWindow(hwnd_);
}

std::uint32_t Form::pixel(int x, int y) const {
    if (buffer_bits_ == nullptr || x < 0 || y < 0 || x >= buffer_width_ || y >= buffer_height_) return 0;
    return static_cast<const std::uint32_t*>(buffer_bits_)[static_cast<size_t>(y) * buffer_width_ + x];
}

void Form::render(detail::Surface& surface, int width, int height, const Rect& dirty) {
    if (!surface.valid()) return;
    detail::Painter painter(surface);
    painter.push(0, 0, static_cast<float>(width), static_cast<float>(height));
    painter.clip_to({static_cast<float>(dirty.left), static_cast<float>(dirty.top), static_cast<float>(dirty.width()),
                     static_cast<float>(dirty.height())});
    painter.fill_rect({static_cast<float>(dirty.left), static_cast<float>(dirty.top),
                       static_cast<float>(dirty.width()), static_cast<float>(dirty.height())},
                      detail::argb_of_colorref(options_.background, 255));
    for (Control* c : roots_) paint_tree(painter, c, dirty, 0, 0);
    painter.pop();
    // A text chooses its look from the whole ground under it: one this
    // paint drew only a part of is painted again, whole, with all this
    // paint drew (two texts whose grounds overlap would otherwise ask for
    // each other's in turn, for ever).
    for (const detail::PixelRect& r : painter.texts_cut())
        invalidate({std::min(r.left, dirty.left), std::min(r.top, dirty.top), std::max(r.right, dirty.right),
                    std::max(r.bottom, dirty.bottom)});
}

void Form::paint_tree(detail::Painter& painter, Control* control, const Rect& clip, int dx, int dy) {
    if (!control->visible_) return;
    const Place& p = control->place_;
    Rect abs{dx + p.left, dy + p.top, dx + p.left + p.width, dy + p.top + p.height};
    Rect visible = abs.intersect(clip);
    if (visible.empty()) return;
    int opacity = painter.opacity() * control->opacity() / 255;
    if (opacity <= 0) return;
    painter.push(static_cast<float>(p.left), static_cast<float>(p.top), static_cast<float>(p.width),
                 static_cast<float>(p.height));
    painter.set_opacity(opacity);
    control->paint(painter, visible.offset(-abs.left, -abs.top));
    for (Control* child : control->children_)
        if (control->child_shown(child)) paint_tree(painter, child, visible, abs.left, abs.top);
    painter.pop();
}

bool Form::paint_message(detail::FormMessage& m) {
    switch (m.id) {
    case WM_ERASEBKGND: m.result = 1; return true;
    case WM_SIZE:
        ensure_buffer();
        invalidate_all();
        m.handled = false;
        return true;
    case WM_PAINT: {
        // A form that holds its buffer only while it paints lets it go
        // however the paint ends, once the listener has seen it.
        const platform::AtScopeEnd let_go([this] {
            if (!options_.keep_buffer) release_buffer();
        });
        {
            // Ended however the drawing ends: a paint left open keeps its
            // device context for good.
            const platform::PaintScope paint(hwnd_);
            ensure_buffer();
            if (layout_dirty_) sync_native_children();
            const RECT& asked = paint.asked();
            Rect dirty{asked.left, asked.top, asked.right, asked.bottom};
            dirty = dirty.intersect({0, 0, buffer_width_, buffer_height_});
            if (!dirty.empty() && buffer_bitmap_ != nullptr && surface_) {
                render(*surface_, buffer_width_, buffer_height_, dirty);
                ++paint_count_;
                last_paint_ = dirty;
                const platform::MemoryDc memory(paint.dc());
                const platform::Selected buffer(memory.get(), static_cast<HBITMAP>(buffer_bitmap_));
                BitBlt(paint.dc(), dirty.left, dirty.top, dirty.width(), dirty.height(), memory.get(), dirty.left,
                       dirty.top, SRCCOPY);
            }
        }
        if (PaintListener listener = g_paint_listener.load()) listener(*this);
        return true;
    }
    default: return false;
    }
}

}  // namespace kit
