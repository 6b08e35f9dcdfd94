// Owners of what a drawing begins on a window: a paint, a borrowed device
// context, a memory one, a GDI object, an object selected into a context. Each ends what it
// began when it goes out of scope, so a drawing that stops half-way (out
// of memory in the middle of it) leaves no paint open, no device context
// held and no object selected.
#pragma once

#include <windows.h>

#include "platform/handle.h"

namespace platform {

// BeginPaint ... EndPaint.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintScope() {
        if (dc_ != nullptr) EndPaint(window_, &paint_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC dc() const { return dc_; }
    // What the system asks to be painted, in client coordinates.
    const RECT& asked() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// GetDC ... ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// CreateCompatibleDC ... DeleteDC.
struct MemoryDcTraits {
    using type = HDC;
    static constexpr type empty() { return nullptr; }
    static bool valid(type dc) { return dc != nullptr; }
    static void close(type dc) { DeleteDC(dc); }
};
class MemoryDc : public UniqueHandle<MemoryDcTraits> {
public:
    explicit MemoryDc(HDC like = nullptr) : UniqueHandle(CreateCompatibleDC(like)) {}
};

// A GDI object made for the scope (a bitmap, a brush, a region): deleted
// at its end.
struct GdiObjectTraits {
    using type = HGDIOBJ;
    static constexpr type empty() { return nullptr; }
    static bool valid(type object) { return object != nullptr; }
    static void close(type object) { DeleteObject(object); }
};
using GdiObject = UniqueHandle<GdiObjectTraits>;

// SelectObject, and the object it replaced selected again at the end.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc != nullptr && object != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~Selected() {
        if (old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A 32-bit bitmap of width x height whose rows run top-down from `bits`,
// as the drawings and the captures read them; null when it cannot be made.
inline HBITMAP top_down_dib(HDC like, int width, int height, void*& bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bits = nullptr;
    return CreateDIBSection(like, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace platform
