// GDI+ wrapper family A: the root class and the routines the family shares.
//
// One class per kind of GDI+ object, each object owning one native handle;
// one operation per flat-interface call, named after it. Every operation
// that calls GDI+ leaves the status in gdiplus_last_status; operations that
// act return true exactly when that status is 0 (Ok); operations that ask
// return the value, or its zero value when GDI+ failed. Nothing throws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "imaging/gdiplus_types.h"

namespace imaging {

// Status of the last flat call any family-A operation made on this thread.
extern thread_local int gdiplus_last_status;

class GdiplusObject {
public:
    GdiplusObject() = default;
    virtual ~GdiplusObject() = default;
    GdiplusObject(const GdiplusObject&) = delete;
    GdiplusObject& operator=(const GdiplusObject&) = delete;

    GdipHandle get_native() const { return native_; }
    // Native handle := h, then on_native_set(h). The object owns what it adopts.
    void set_native(GdipHandle h) {
        native_ = h;
        on_native_set(h);
    }
    virtual void on_native_set(GdipHandle h) {
        typed_ = h;
        on_typed_handle_set(h);
    }
    virtual void on_typed_handle_set(GdipHandle) {}
    void* alloc_memory(std::size_t size);
    void free_memory(void* address);

protected:
    GdipHandle native_ = 0;
    GdipHandle typed_ = 0;
};

// UTF-16LE bytes of code page 936 text with one terminating NUL character.
Bytes text_to_utf16_bytes(const std::string& text);
// A NUL-terminated UTF-16 text to code page 936 text ("" for null).
std::string utf16_to_text(const wchar_t* text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::string guid_to_text(const void* guid16);
// 16 bytes of a GUID text; a text that is no GUID gives 16 zero bytes.
Bytes clsid_from_text(const std::string& text);
// Every installed encoder, in GDI+'s order; the count (0 when GDI+ fails).
int list_image_encoders(std::vector<ImageEncoderRecord>& out);
// CLSID text of the first encoder whose format id equals `format` byte for
// byte; "" when none.
std::string encoder_clsid_for_format(const std::string& format);

}  // namespace imaging
