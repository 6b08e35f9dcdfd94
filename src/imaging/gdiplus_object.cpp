/*
 * Starts and stops GDI+, converts between GUIDs, UTF-16 and code page 936 text, lists the
 * installed encoders, saves images into memory, and provides the HGLOBAL-backed stream those saves
 * use. The detail routines take the status by reference, and the public wrappers pass the
 * thread-local gdiplus_last_status into them. Saving turns a format GUID text into an encoder
 * CLSID by listing every encoder, builds the native parameter block, writes into a
 * GdiplusMemoryStream and copies the stream's bytes out. The decode gates check a picture's bytes
 * or file before decoding and its sides after.
 */
#include "imaging/gdiplus_object.h"

#include <cstddef>
#include <cstring>

#include "core/util/files.h"
#include "imaging/detail/gdiplus_flat.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/memory_stream.h"
#include "imaging/picture_check.h"
#include "imaging/picture_file.h"
#include "platform/text.h"

namespace imaging {

// Thread-local, so one thread's calls never overwrite the status another thread is about to read.
thread_local int gdiplus_last_status = 0;
// Set by ensure_gdiplus_started; gdiplus_shutdown() only takes tint_gdiplus_token, so it leaves
// the session started here running.
std::uintptr_t gdiplus_token = 0;
// Token of the latest gdiplus_startup call, or 0 when that call failed; each later call overwrites
// it.
std::uintptr_t tint_gdiplus_token = 0;

namespace {
SRWLOCK startup_lock = SRWLOCK_INIT;
// Scope guard that holds the exclusive lock from construction to the end of the enclosing block,
// including early returns.
struct Hold {
    Hold() { AcquireSRWLockExclusive(&startup_lock); }
    ~Hold() { ReleaseSRWLockExclusive(&startup_lock); }
};
}

bool ensure_gdiplus_started() {
    // The check and the store of gdiplus_token both happen under the lock, so threads racing here
    // start GDI+ only once; a failed start leaves the token 0, and the next call tries again.
    Hold hold;
    if (gdiplus_token != 0) return true;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    gdiplus_token = token;
    return true;
}

std::uintptr_t gdiplus_startup(std::uint32_t version) {
    Gdiplus::GdiplusStartupInput input;
    // The caller chooses GdiplusVersion; the other startup fields keep their defaults.
    input.GdiplusVersion = version;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) token = 0;
    tint_gdiplus_token = token;
    return token;
}

void gdiplus_shutdown(std::uintptr_t token) {
    if (token != 0) Gdiplus::GdiplusShutdown(token);
}

void gdiplus_shutdown() {
    // The stored token is cleared before shutting down, so a second call finds 0 and does nothing.
    std::uintptr_t token = tint_gdiplus_token;
    tint_gdiplus_token = 0;
    gdiplus_shutdown(token);
}

void* GdiplusObject::alloc_memory(std::size_t size) { return detail::G::GdipAlloc(size); }
void GdiplusObject::free_memory(void* address) { detail::G::GdipFree(address); }

Bytes text_to_utf16_bytes(const std::string& text) {
    std::u16string wide = platform::gbk_to_u16(text);
    // Zero-filled, with room for one more UTF-16 unit that stays 0 as the terminator; "ab" gives 2
    // units plus the NUL, 6 bytes.
    Bytes out((wide.size() + 1) * 2, '\0');
    if (!wide.empty()) std::memcpy(out.data(), wide.data(), wide.size() * 2);
    return out;
}

std::string utf16_to_text(const wchar_t* text) {
    if (!text) return {};
    return platform::from_wide(text);
}

std::string guid_to_text(const void* guid16) {
    GUID g;
    // guid16 must point to at least 16 readable bytes; copying them out also avoids any alignment
    // requirement on the source.
    std::memcpy(&g, guid16, sizeof g);
    // 39 units hold the 38-character braced form plus its NUL; StringFromGUID2 returns 0 when the
    // buffer is too small, which gives empty text.
    wchar_t buffer[39] = {};
    if (StringFromGUID2(g, buffer, 39) == 0) return {};
    return utf16_to_text(buffer);
}

Bytes clsid_from_text(const std::string& text) {
    // The GUID's 16 bytes are copied as they lie in memory, not as text.
    GUID g = detail::guid_from_text(text);
    return Bytes(reinterpret_cast<const char*>(&g), sizeof g);
}

int list_image_encoders(std::vector<ImageEncoderRecord>& out) {
    return detail::list_image_encoders(out, gdiplus_last_status);
}

std::string encoder_clsid_for_format(const std::string& format) {
    return detail::encoder_clsid_for_format(format, gdiplus_last_status);
}

namespace detail {

GUID guid_from_text(const std::string& text) {
    GUID g{};
    std::wstring wide = platform::to_wide(text);
    // CLSIDFromString also looks ProgIDs up; only a braced GUID is wanted.
    if (wide.size() != 38 || wide.front() != L'{' || wide.back() != L'}') return GUID{};
    if (FAILED(CLSIDFromString(wide.c_str(), &g))) return GUID{};
    return g;
}

int list_image_encoders(std::vector<ImageEncoderRecord>& out, int& status) {
    UINT count = 0, size = 0;
    // The first call gives the encoder count and the byte size of one block that holds every
    // ImageCodecInfo plus the strings and signatures they point into.
    status = G::GdipGetImageEncodersSize(&count, &size);
    if (status != Gdiplus::Ok) return 0;
    out.assign(count, ImageEncoderRecord{});
    // With no codecs or an empty block, the count is returned with default records and GDI+ is not
    // asked for the list.
    if (count == 0 || size == 0) return static_cast<int>(count);
    // The codec pointers point into this buffer, so every string and signature is copied into the
    // records before the buffer goes out of scope.
    std::vector<unsigned char> buffer(size, 0);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    status = G::GdipGetImageEncoders(count, size, codecs);
    if (status != Gdiplus::Ok) {
        // On failure the records sized above are dropped, so out never holds blank placeholders
        // next to a 0 result.
        out.clear();
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        const Gdiplus::ImageCodecInfo& c = codecs[i];
        ImageEncoderRecord& r = out[i];
        r.clsid = guid_to_text(&c.Clsid);
        r.format_id = guid_to_text(&c.FormatID);
        r.codec_name = utf16_to_text(c.CodecName);
        r.dll_name = utf16_to_text(c.DllName);
        r.format_description = utf16_to_text(c.FormatDescription);
        r.filename_extension = utf16_to_text(c.FilenameExtension);
        r.mime_type = utf16_to_text(c.MimeType);
        r.flags = c.Flags;
        r.version = c.Version;
        r.signature_count = c.SigCount;
        r.signature_size = c.SigSize;
        // Signatures are SigCount patterns of SigSize bytes each, laid end to end; 2 signatures of
        // 8 bytes give 16 bytes of pattern and 16 of mask.
        std::size_t n = static_cast<std::size_t>(c.SigCount) * c.SigSize;
        if (c.SigPattern && n) r.signature_pattern.assign(reinterpret_cast<const char*>(c.SigPattern), n);
        if (c.SigMask && n) r.signature_mask.assign(reinterpret_cast<const char*>(c.SigMask), n);
    }
    return static_cast<int>(count);
}

std::string encoder_clsid_for_format(const std::string& format, int& status) {
    std::vector<ImageEncoderRecord> encoders;
    // The encoder list is built afresh for each lookup; a GDI+ failure and an empty list both give
    // empty text.
    if (list_image_encoders(encoders, status) == 0) return {};
    for (const ImageEncoderRecord& e : encoders)
        if (e.format_id == format) return e.clsid;
    return {};
}

EncoderBlock::EncoderBlock(const EncoderParameterList& list) {
    // The SDK layout (count, then 8-byte aligned entries holding a pointer)
    // rather than fixed 28-byte entries, which only fit a 32-bit process.
    std::size_t n = list.entries.size();
    std::size_t header = offsetof(Gdiplus::EncoderParameters, Parameter);
    // Zeroed storage sized for the header plus one native entry per list entry; fields left unset
    // stay 0.
    storage.assign(header + n * sizeof(Gdiplus::EncoderParameter), 0);
    auto* block = reinterpret_cast<Gdiplus::EncoderParameters*>(storage.data());
    // The count is written as given; GDI+ must not read past the entries.
    block->Count = static_cast<UINT>(std::min<std::size_t>(list.count, n));
    for (std::size_t i = 0; i < n; ++i) {
        const EncoderParameterEntry& e = list.entries[i];
        Gdiplus::EncoderParameter& p = block->Parameter[i];
        p.Guid = guid_from_text(e.category);
        p.NumberOfValues = e.value_count;
        p.Type = e.value_type;
        // Value points into the entry's own bytes, so the list must outlive every use of get(); an
        // entry with no values gives a null pointer.
        p.Value = e.values.empty() ? nullptr : const_cast<char*>(e.values.data());
    }
}

std::string image_raw_format(GdipHandle image, int& status) {
    GUID g{};
    status = G::GdipGetImageRawFormat(as<Gdiplus::GpImage>(image), &g);
    // On failure g is reset before conversion, so a well-formed GUID text still comes back and
    // only status tells the difference.
    if (status != Gdiplus::Ok) g = GUID{};
    return guid_to_text(&g);
}

Bytes save_image_to_bytes(GdipHandle image, const std::string& format_in, const EncoderParameterList* parameters,
                          int& status) {
    // status is overwritten at each step, so after a save attempt it holds the save call's own
    // result.
    std::string format = format_in.empty() ? image_raw_format(image, status) : format_in;
    GUID encoder = guid_from_text(encoder_clsid_for_format(format, status));
    GdiplusMemoryStream stream;
    // The stream owns a fresh global block that GDI+ writes into; a null stream ends the save with
    // empty bytes and the status left by the encoder lookup.
    IStream* s = stream.from_bytes();
    if (!s) return {};
    std::unique_ptr<EncoderBlock> block;
    // The native block is built only when parameters are given, and it lives until the save call
    // returns.
    if (parameters) block = std::make_unique<EncoderBlock>(*parameters);
    status = G::GdipSaveImageToStream(as<Gdiplus::GpImage>(image), s, &encoder, block ? block->get() : nullptr);
    if (status != Gdiplus::Ok) return {};
    // The block can be larger than what the encoder wrote: only the
    // stream's own size is the file.
    STATSTG stat{};
    Bytes all = stream.to_bytes();
    // Stat gives the stream's logical length. When the block is larger, for example 1000 bytes
    // written into a 1024-byte block, the copy is trimmed to 1000; a failed Stat keeps the whole
    // block.
    if (SUCCEEDED(s->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart < all.size())
        all.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    return all;
}

// Checks the encoded bytes against the shared bound before any decode.
bool picture_may_decode(const Bytes& bytes) { return picture_fits_bound(bytes, kAnyPictureBound); }

bool picture_file_may_decode(const wchar_t* name) {
    // name must be non-null; the file counts as decodable when reading it within the bound gives
    // any bytes.
    return !read_picture_file(std::wstring_view(name), kAnyPictureBound).empty();
}

bool decoded_sides_allowed(GdipHandle image) {
    UINT w = 0, h = 0;
    // Both sides must be readable and allowed on their own, and their product is formed in 64
    // bits; 70000 × 70000 is 4.9 billion, which would wrap in 32 bits and could pass a pixel limit
    // it exceeds.
    return G::GdipGetImageWidth(as<Gdiplus::GpImage>(image), &w) == Gdiplus::Ok &&
           G::GdipGetImageHeight(as<Gdiplus::GpImage>(image), &h) == Gdiplus::Ok && picture_size_allowed(w, h) &&
           std::uint64_t{w} * h <= kAnyPictureBound.max_pixels;
}

}  // namespace detail

// ---- memory stream ----

IStream* GdiplusMemoryStream::from_bytes(const Bytes& data, std::ptrdiff_t size) {
    // Any stream and owned block held before are let go first, so the object holds at most one
    // stream.
    release();
    // A negative size means the whole of data. A size past data.size() leaves the tail zero
    // (GMEM_ZEROINIT); a smaller size copies only a prefix, so 10 bytes of data with size 4 give a
    // 4-byte stream.
    std::size_t n = size < 0 ? data.size() : static_cast<std::size_t>(size);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
    if (!block) return nullptr;
    IStream* stream = nullptr;
    // FALSE keeps the block alive when the stream is released; release() frees it through
    // owns_block_, so the block is freed once, by the object.
    if (FAILED(CreateStreamOnHGlobal(block, FALSE, &stream))) {
        // The stream was not made, so the block is freed here and the object stays empty.
        GlobalFree(block);
        return nullptr;
    }
    void* p = GlobalLock(block);
    if (p) {
        std::size_t copy = std::min(n, data.size());
        if (copy) std::memcpy(p, data.data(), copy);
        GlobalUnlock(block);
    }
    block_ = block;
    owns_block_ = true;
    locked_ = p;
    stream_ = stream;
    return stream_;
}

void GdiplusMemoryStream::release() {
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
    }
    // Only a block this object allocated is freed; the block of an attached stream is left alone.
    if (block_ && owns_block_) GlobalFree(static_cast<HGLOBAL>(block_));
    block_ = nullptr;
    owns_block_ = false;
    locked_ = nullptr;
}

std::size_t GdiplusMemoryStream::size() const { return block_ ? GlobalSize(static_cast<HGLOBAL>(block_)) : 0; }

// The object takes over the caller's reference: release() later calls Release once, with no AddRef
// here. A stream with no HGLOBAL behind it is refused and not adopted.
bool GdiplusMemoryStream::attach(IStream* stream) {
    release();
    if (!stream) return false;
    HGLOBAL block = nullptr;
    if (FAILED(GetHGlobalFromStream(stream, &block)) || !block) return false;
    stream_ = stream;
    block_ = block;
    return true;
}

Bytes GdiplusMemoryStream::to_bytes() const {
    if (!block_) return {};
    HGLOBAL block = static_cast<HGLOBAL>(block_);
    // GlobalSize can exceed what was written, so the copy may carry trailing bytes;
    // save_image_to_bytes trims them with Stat.
    std::size_t n = GlobalSize(block);
    void* p = GlobalLock(block);
    if (!p) return {};
    Bytes out(static_cast<const char*>(p), n);
    GlobalUnlock(block);
    return out;
}

}  // namespace imaging
