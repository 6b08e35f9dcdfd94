/*
 * Wraps GDI+ images and bitmaps. Pictures are loaded from files or byte buffers after a check
 * before decoding, and after decoding a further check drops any decoded image whose sides are not
 * allowed. Buffers are loaded through a stream held by the object, which is released only after
 * the image is disposed. The image's variable-length GDI+ blocks (encoder parameters, palettes,
 * frame dimensions, property items) are copied into plain containers, limited by the buffer size
 * GDI+ reported. Bitmaps are also built from scan lines, GDI objects and resources, apply effects
 * through an entry point looked up at run time, and render rotated copies onto a new ARGB bitmap.
 */
#include "imaging/gdiplus_image.h"

#include <cmath>
#include <cstring>

#include "imaging/detail/family_a.h"
#include "imaging/picture_check.h"
#include "platform/text.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpBitmap;
using Gdiplus::GpImage;

namespace {
// A reference to the shared last status, so get_image_bounds can store the raw status and return
// the same value.
int& st() { return gdiplus_last_status; }
// Reads the UTF-16 bytes as wide text; the pointer is only good while the Bytes it came from is
// alive.
const wchar_t* wide_of(const Bytes& utf16) { return reinterpret_cast<const wchar_t*>(utf16.c_str()); }

// Bytes of one value of an encoder parameter's value type; 0 for a type
// we do not know (nothing is copied for it).
std::size_t value_size(std::uint32_t type) {
    // Worked example: a parameter of type 4 holding 3 values copies 4 × 3 = 12 bytes in
    // get_encoder_parameter_list.
    switch (type) {
    case 1: case 2: case 7: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: case 6: return 8;
    case 8: return 16;
    default: return 0;
    }
}
}  // namespace

// ---- GdiplusImage ----

GdiplusImage::~GdiplusImage() { GdiplusImage::dispose(); }

// Returns false, doing nothing, when no image is held, so a second dispose, or the destructor
// after one, changes nothing.
bool GdiplusImage::dispose() {
    if (typed_ == 0) return false;
    // The image first: it may still read its stream until it is gone.
    bool r = ok(G::GdipDisposeImage(as<GpImage>(typed_)));
    stream_.release();
    // Clearing the handle is what makes the next dispose see an empty object.
    set_native(0);
    return r;
}

// Converts the name to UTF-16 so the check and the load live only in the _w form.
bool GdiplusImage::load_image_from_file(const std::string& file_name, bool use_icm) {
    return load_image_from_file_w(text_to_utf16_bytes(file_name), use_icm);
}

bool GdiplusImage::load_image_from_file_w(const Bytes& name, bool use_icm) {
    // The file is refused before GDI+ opens it, and InvalidParameter is reported through ok.
    if (!picture_file_may_decode(wide_of(name))) return ok(Gdiplus::InvalidParameter);
    // The out-pointer starts from the current handle; whatever it holds after the load becomes the
    // native handle before decoded judges the status.
    GpImage* img = as<GpImage>(typed_);
    GpStatus s = use_icm ? G::GdipLoadImageFromFileICM(wide_of(name), &img)
                         : G::GdipLoadImageFromFile(wide_of(name), &img);
    set_native(handle_of(img));
    return decoded(s);
}

bool GdiplusImage::from_bytes(const Bytes& bytes, bool use_icm) {
    // Refused before the decoder sees it; what the object held stays.
    if (!picture_may_decode(bytes)) return ok(Gdiplus::InvalidParameter);
    // The stream is kept in stream_ because the image may keep reading it; dispose releases it
    // only after the image itself is gone.
    IStream* s = stream_.from_bytes(bytes);
    GpImage* img = as<GpImage>(typed_);
    // Without a stream the status stays OutOfMemory, so decoded reports failure and no load is
    // tried.
    GpStatus r = Gdiplus::OutOfMemory;
    if (s) r = use_icm ? G::GdipLoadImageFromStreamICM(s, &img) : G::GdipLoadImageFromStream(s, &img);
    set_native(handle_of(img));
    return decoded(r);
}

// Two stages: the GDI+ status first, then the decoded image's sides. If the sides are not allowed,
// the image is disposed, leaving the object empty, and InvalidParameter is reported.
bool GdiplusImage::decoded(int s) {
    if (!ok(static_cast<GpStatus>(s))) return false;
    if (decoded_sides_allowed(typed_)) return true;
    dispose();
    return ok(Gdiplus::InvalidParameter);
}

// destination gets the clone only on success; after a failure it keeps whatever it held.
bool GdiplusImage::clone_image(GdiplusObject& destination) {
    GpImage* clone = nullptr;
    bool r = ok(G::GdipCloneImage(as<GpImage>(typed_), &clone));
    if (r) destination.set_native(handle_of(clone));
    return r;
}

// The format text picks the encoder CLSID. A zero size means the encoder has no parameters, and
// false is returned. The zeroed buffer holds the list header followed by the parameter array.
bool GdiplusImage::get_encoder_parameter_list(const std::string& format, EncoderParameterList& out) {
    GUID encoder = guid_from_text(encoder_clsid_for_format(format));
    UINT size = 0;
    if (!ok(G::GdipGetEncoderParameterListSize(as<GpImage>(typed_), &encoder, &size)) || size == 0) return false;
    std::vector<unsigned char> buffer(size, 0);
    auto* list = reinterpret_cast<Gdiplus::EncoderParameters*>(buffer.data());
    if (!ok(G::GdipGetEncoderParameterList(as<GpImage>(typed_), &encoder, size, list))) return false;
    out.count = list->Count;
    // assign replaces every earlier entry, so nothing from a previous call stays in out.
    out.entries.assign(list->Count, EncoderParameterEntry{});
    for (UINT i = 0; i < list->Count; ++i) {
        const Gdiplus::EncoderParameter& p = list->Parameter[i];
        EncoderParameterEntry& e = out.entries[i];
        e.category = guid_to_text(&p.Guid);
        e.value_count = p.NumberOfValues;
        e.value_type = p.Type;
        // For a type value_size does not know, n is 0: no bytes are copied, but value_count and
        // value_type are still recorded.
        std::size_t n = value_size(p.Type) * p.NumberOfValues;
        if (p.Value && n) e.values.assign(static_cast<const char*>(p.Value), n);
    }
    return true;
}

bool GdiplusImage::save_image_to_file(const std::string& file_name, const std::string& format,
                                      const EncoderParameterList* parameters) {
    return save_image_to_file_w(text_to_utf16_bytes(file_name), format, parameters);
}

bool GdiplusImage::save_image_to_file_w(const Bytes& name, const std::string& format,
                                        const EncoderParameterList* parameters) {
    GUID encoder = guid_from_text(encoder_clsid_for_format(format));
    std::unique_ptr<EncoderBlock> block;
    // Without parameters nothing is passed to the encoder; the block, when made, lives until the
    // save returns.
    if (parameters) block = std::make_unique<EncoderBlock>(*parameters);
    return ok(G::GdipSaveImageToFile(as<GpImage>(typed_), wide_of(name), &encoder, block ? block->get() : nullptr));
}

Bytes GdiplusImage::save_to_bytes(const std::string& format, const EncoderParameterList* parameters) {
    return save_image_to_bytes(typed_, format, parameters, gdiplus_last_status);
}

// Adds a frame to the multi-frame file this image is being saved to; the block holds the
// parameters only for the call.
bool GdiplusImage::save_add(const EncoderParameterList& parameters) {
    EncoderBlock block(parameters);
    return ok(G::GdipSaveAdd(as<GpImage>(typed_), block.get()));
}

bool GdiplusImage::save_add_image(const GdiplusObject& image, const EncoderParameterList& parameters) {
    EncoderBlock block(parameters);
    return ok(G::GdipSaveAddImage(as<GpImage>(typed_), as<GpImage>(image.get_native()), block.get()));
}

// The getters below return 0 when the call fails, so a failure cannot be told apart from a real
// zero.
std::int32_t GdiplusImage::get_image_type() {
    Gdiplus::ImageType t = Gdiplus::ImageTypeUnknown;
    return ok(G::GdipGetImageType(as<GpImage>(typed_), &t)) ? t : 0;
}

SizeF GdiplusImage::get_image_dimension() {
    SizeF s;
    if (!ok(G::GdipGetImageDimension(as<GpImage>(typed_), &s.width, &s.height))) s = SizeF{};
    return s;
}

// Returns the raw status, not a bool. unit is written even on failure, and then holds UnitWorld.
int GdiplusImage::get_image_bounds(RectF& bounds, std::int32_t& unit) {
    Gdiplus::Unit u = Gdiplus::UnitWorld;
    st() = G::GdipGetImageBounds(as<GpImage>(typed_), reinterpret_cast<Gdiplus::RectF*>(&bounds), &u);
    unit = u;
    return st();
}

std::uint32_t GdiplusImage::get_image_width() {
    UINT w = 0;
    return ok(G::GdipGetImageWidth(as<GpImage>(typed_), &w)) ? w : 0;
}

std::uint32_t GdiplusImage::get_image_height() {
    UINT h = 0;
    return ok(G::GdipGetImageHeight(as<GpImage>(typed_), &h)) ? h : 0;
}

float GdiplusImage::get_image_horizontal_resolution() {
    float r = 0;
    return ok(G::GdipGetImageHorizontalResolution(as<GpImage>(typed_), &r)) ? r : 0;
}

float GdiplusImage::get_image_vertical_resolution() {
    float r = 0;
    return ok(G::GdipGetImageVerticalResolution(as<GpImage>(typed_), &r)) ? r : 0;
}

std::uint32_t GdiplusImage::get_image_flags() {
    UINT f = 0;
    return ok(G::GdipGetImageFlags(as<GpImage>(typed_), &f)) ? f : 0;
}

std::string GdiplusImage::get_image_raw_format() { return image_raw_format(typed_, gdiplus_last_status); }

std::int32_t GdiplusImage::get_image_pixel_format() {
    Gdiplus::PixelFormat f = 0;
    return ok(G::GdipGetImagePixelFormat(as<GpImage>(typed_), &f)) ? f : 0;
}

bool GdiplusImage::get_image_palette(ImagePalette& out) {
    INT size = 0;
    // A palette block starts with two 4-byte fields, flags and count, so anything under 8 bytes
    // cannot hold one.
    if (!ok(G::GdipGetImagePaletteSize(as<GpImage>(typed_), &size)) || size < 8) return false;
    std::vector<unsigned char> buffer(size, 0);
    auto* p = reinterpret_cast<Gdiplus::ColorPalette*>(buffer.data());
    if (!ok(G::GdipGetImagePalette(as<GpImage>(typed_), p, size))) return false;
    out.flags = p->Flags;
    // Entries are copied only as far as the buffer reaches: a 1032-byte block has room for (1032 -
    // 8) / 4 = 256, however large Count is. out.count keeps the reported Count.
    std::size_t room = (static_cast<std::size_t>(size) - 8) / 4;
    out.count = p->Count;
    out.entries.assign(std::min<std::size_t>(p->Count, room), 0);
    if (!out.entries.empty()) std::memcpy(out.entries.data(), p->Entries, out.entries.size() * 4);
    return true;
}

bool GdiplusImage::set_image_palette(const ImagePalette& palette) {
    // Only entries that exist are sent: count 5 with 3 entries sends 3.
    std::size_t n = std::min<std::size_t>(palette.count, palette.entries.size());
    // The block always has room for at least one entry, so an empty palette still sends flags, a
    // count of 0 and one zero slot.
    std::vector<std::uint32_t> block(2 + std::max<std::size_t>(n, 1), 0);
    block[0] = palette.flags;
    block[1] = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) block[2 + i] = palette.entries[i];
    return ok(G::GdipSetImagePalette(as<GpImage>(typed_), reinterpret_cast<Gdiplus::ColorPalette*>(block.data())));
}

bool GdiplusImage::get_image_thumbnail(std::uint32_t width, std::uint32_t height, GdiplusObject& destination) {
    GpImage* thumb = nullptr;
    // No abort callback or callback data is given, so the thumbnail call runs to the end.
    bool r = ok(G::GdipGetImageThumbnail(as<GpImage>(typed_), width, height, &thumb, nullptr, nullptr));
    if (r) destination.set_native(handle_of(thumb));
    return r;
}

std::uint32_t GdiplusImage::image_get_frame_count(const std::string& dimension) {
    GUID g = guid_from_text(dimension);
    UINT n = 0;
    return ok(G::GdipImageGetFrameCount(as<GpImage>(typed_), &g, &n)) ? n : 0;
}

std::uint32_t GdiplusImage::image_get_frame_dimensions_list(std::vector<std::string>& out) {
    UINT n = 0;
    // Takes the count, then the list. out is cleared and gets one GUID text per dimension, and the
    // count is returned.
    if (!ok(G::GdipImageGetFrameDimensionsCount(as<GpImage>(typed_), &n))) return 0;
    std::vector<GUID> ids(n);
    if (n) ok(G::GdipImageGetFrameDimensionsList(as<GpImage>(typed_), ids.data(), n));
    out.clear();
    for (const GUID& g : ids) out.push_back(guid_to_text(&g));
    return n;
}

bool GdiplusImage::image_select_active_frame(const std::string& dimension, std::uint32_t index) {
    GUID g = guid_from_text(dimension);
    return ok(G::GdipImageSelectActiveFrame(as<GpImage>(typed_), &g, index));
}

bool GdiplusImage::image_rotate_flip(std::int32_t type) {
    return ok(G::GdipImageRotateFlip(as<GpImage>(typed_), static_cast<Gdiplus::RotateFlipType>(type)));
}

bool GdiplusImage::get_frame_delays(std::vector<std::int32_t>& out) {
    ImagePropertyItem item;
    // Delays are 4-byte values in the frame-delay property: a 40-byte value gives 10 delays, and a
    // trailing part under 4 bytes is dropped.
    if (!get_property_item(PropertyTagFrameDelay, item)) return false;
    std::size_t n = std::min<std::size_t>(item.length, item.value.size()) / 4;
    out.assign(n, 0);
    if (n) std::memcpy(out.data(), item.value.data(), n * 4);
    return true;
}

bool GdiplusImage::get_property_item(std::uint32_t id, ImagePropertyItem& out) {
    UINT size = 0;
    // A size under the item header means no value can follow it, and false is returned.
    if (!ok(G::GdipGetPropertyItemSize(as<GpImage>(typed_), id, &size)) || size < sizeof(Gdiplus::PropertyItem))
        return false;
    std::vector<unsigned char> buffer(size, 0);
    auto* p = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    bool r = ok(G::GdipGetPropertyItem(as<GpImage>(typed_), id, size, p));
    if (r) {
        out.id = p->id;
        out.length = p->length;
        out.type = p->type;
        // The value follows the item; never read past the buffer.
        std::size_t room = size - sizeof(Gdiplus::PropertyItem);
        std::size_t n = std::min<std::size_t>(p->length, room);
        out.value.assign(reinterpret_cast<const char*>(buffer.data() + sizeof(Gdiplus::PropertyItem)), n);
    }
    return r;
}

bool GdiplusImage::set_property_item(const ImagePropertyItem& item) {
    Gdiplus::PropertyItem p{};
    p.id = item.id;
    // length is limited to the bytes item.value holds, and value points into item's storage only
    // for the call.
    p.length = static_cast<ULONG>(std::min<std::size_t>(item.length, item.value.size()));
    p.type = static_cast<WORD>(item.type);
    p.value = const_cast<char*>(item.value.data());
    return ok(G::GdipSetPropertyItem(as<GpImage>(typed_), &p));
}

bool GdiplusImage::remove_property_item(std::uint32_t id) {
    return ok(G::GdipRemovePropertyItem(as<GpImage>(typed_), id));
}

std::uint32_t GdiplusImage::get_property_id_list(std::vector<std::uint32_t>& out) {
    UINT n = 0;
    // Takes the count, then the list; out is resized to exactly n ids.
    if (!ok(G::GdipGetPropertyCount(as<GpImage>(typed_), &n))) return 0;
    std::vector<PROPID> ids(n);
    if (n) ok(G::GdipGetPropertyIdList(as<GpImage>(typed_), n, ids.data()));
    out.assign(ids.begin(), ids.end());
    return n;
}

// ---- GdiplusBitmap ----

GdiplusBitmap::~GdiplusBitmap() { GdiplusBitmap::dispose(); }

// The bitmap is disposed first, then both streams: bitmap_stream_, which from_bytes fills, and the
// base stream_.
bool GdiplusBitmap::dispose() {
    if (bitmap_ == 0) return false;
    bool r = ok(G::GdipDisposeImage(as<GpImage>(bitmap_)));
    bitmap_stream_.release();
    stream_.release();
    set_native(0);
    return r;
}

bool GdiplusBitmap::create_bitmap_from_file(const std::string& file_name, bool use_icm) {
    return create_bitmap_from_file_w(text_to_utf16_bytes(file_name), use_icm);
}

bool GdiplusBitmap::create_bitmap_from_file_w(const Bytes& name, bool use_icm) {
    if (!picture_file_may_decode(wide_of(name))) return ok(Gdiplus::InvalidParameter);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = use_icm ? G::GdipCreateBitmapFromFileICM(wide_of(name), &b)
                         : G::GdipCreateBitmapFromFile(wide_of(name), &b);
    set_native(handle_of(b));
    return decoded(s);
}

bool GdiplusBitmap::from_bytes(const Bytes& bytes, bool use_icm) {
    if (!picture_may_decode(bytes)) return ok(Gdiplus::InvalidParameter);
    // Bitmaps keep their own stream in bitmap_stream_, which dispose releases after the image.
    IStream* s = bitmap_stream_.from_bytes(bytes);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus r = Gdiplus::OutOfMemory;
    if (s) r = use_icm ? G::GdipCreateBitmapFromStreamICM(s, &b) : G::GdipCreateBitmapFromStream(s, &b);
    set_native(handle_of(b));
    return decoded(r);
}

bool GdiplusBitmap::create_bitmap_from_scan0(std::int32_t width, std::int32_t height, std::int32_t stride,
                                             std::int32_t pixel_format, void* pixels) {
    // The sides are checked before GDI+ allocates anything. With non-null pixels, GDI+ draws into
    // the caller's buffer, which must outlive the bitmap.
    if (!picture_size_allowed(width, height)) return ok(Gdiplus::InvalidParameter);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromScan0(width, height, stride, pixel_format, static_cast<BYTE*>(pixels), &b);
    set_native(handle_of(b));
    return ok(s);
}

bool GdiplusBitmap::create_blank(std::int32_t width, std::int32_t height, std::int32_t pixel_format) {
    // Stride 0 with no pixels lets GDI+ allocate and own the pixel memory.
    return create_bitmap_from_scan0(width, height, 0, pixel_format, nullptr);
}

bool GdiplusBitmap::create_bitmap_from_graphics(std::int32_t width, std::int32_t height,
                                                const GdiplusObject& graphics) {
    if (!picture_size_allowed(width, height)) return ok(Gdiplus::InvalidParameter);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromGraphics(width, height, as<Gdiplus::GpGraphics>(graphics.get_native()), &b);
    set_native(handle_of(b));
    return ok(s);
}

// The next four builders run no size check and pass their handles to GDI+ unchanged.
bool GdiplusBitmap::create_bitmap_from_gdi_dib(const void* bitmap_info, void* pixels) {
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromGdiDib(static_cast<const BITMAPINFO*>(bitmap_info), pixels, &b);
    set_native(handle_of(b));
    return ok(s);
}

bool GdiplusBitmap::create_bitmap_from_hbitmap(void* hbitmap, void* hpalette) {
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromHBITMAP(static_cast<HBITMAP>(hbitmap), static_cast<HPALETTE>(hpalette), &b);
    set_native(handle_of(b));
    return ok(s);
}

bool GdiplusBitmap::create_bitmap_from_hicon(void* hicon) {
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromHICON(static_cast<HICON>(hicon), &b);
    set_native(handle_of(b));
    return ok(s);
}

bool GdiplusBitmap::create_bitmap_from_resource(void* instance, const wchar_t* name) {
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromResource(static_cast<HINSTANCE>(instance), name, &b);
    set_native(handle_of(b));
    return ok(s);
}

// The returned HBITMAP belongs to the caller, null on failure; background is the colour used
// behind transparent pixels.
void* GdiplusBitmap::create_hbitmap_from_bitmap(std::uint32_t background) {
    HBITMAP h = nullptr;
    return ok(G::GdipCreateHBITMAPFromBitmap(as<GpBitmap>(bitmap_), &h, background)) ? h : nullptr;
}

// The returned HICON belongs to the caller, and is null on failure.
void* GdiplusBitmap::create_hicon_from_bitmap() {
    HICON h = nullptr;
    return ok(G::GdipCreateHICONFromBitmap(as<GpBitmap>(bitmap_), &h)) ? h : nullptr;
}

bool GdiplusBitmap::clone_bitmap_area(const RectF& a, std::int32_t pixel_format, GdiplusObject& destination) {
    GpBitmap* clone = nullptr;
    bool r = ok(G::GdipCloneBitmapArea(a.x, a.y, a.width, a.height, pixel_format, as<GpBitmap>(bitmap_), &clone));
    if (r) destination.set_native(handle_of(clone));
    return r;
}

bool GdiplusBitmap::clone_bitmap_area_i(const Rect& a, std::int32_t pixel_format, GdiplusObject& destination) {
    GpBitmap* clone = nullptr;
    bool r = ok(G::GdipCloneBitmapAreaI(a.x, a.y, a.width, a.height, pixel_format, as<GpBitmap>(bitmap_), &clone));
    if (r) destination.set_native(handle_of(clone));
    return r;
}

// A successful lock must be matched by bitmap_unlock_bits with the same data, before the bitmap is
// used in other ways.
bool GdiplusBitmap::bitmap_lock_bits(const Rect& area, std::uint32_t flags, std::int32_t pixel_format,
                                     BitmapData& data) {
    Gdiplus::Rect r(area.x, area.y, area.width, area.height);
    return ok(G::GdipBitmapLockBits(as<GpBitmap>(bitmap_), &r, flags, pixel_format, sdk(&data)));
}

bool GdiplusBitmap::bitmap_unlock_bits(BitmapData& data) {
    return ok(G::GdipBitmapUnlockBits(as<GpBitmap>(bitmap_), sdk(&data)));
}

// A failed read returns 0, the same value as a fully transparent black pixel.
std::uint32_t GdiplusBitmap::bitmap_get_pixel(std::int32_t x, std::int32_t y) {
    Gdiplus::ARGB c = 0;
    return ok(G::GdipBitmapGetPixel(as<GpBitmap>(bitmap_), x, y, &c)) ? c : 0;
}

bool GdiplusBitmap::bitmap_set_pixel(std::int32_t x, std::int32_t y, std::uint32_t argb) {
    return ok(G::GdipBitmapSetPixel(as<GpBitmap>(bitmap_), x, y, argb));
}

bool GdiplusBitmap::bitmap_set_resolution(float dpi_x, float dpi_y) {
    return ok(G::GdipBitmapSetResolution(as<GpBitmap>(bitmap_), dpi_x, dpi_y));
}

bool GdiplusBitmap::bitmap_apply_effect(GdiplusEffect& effect, const Rect* area) {
    // Data left by an earlier apply is freed with GdipFree first, so repeated calls do not keep
    // old blocks.
    if (effect.auxiliary_data) {
        G::GdipFree(effect.auxiliary_data);
        effect.auxiliary_data = nullptr;
        effect.auxiliary_size = 0;
    }
    RECT r{};
    if (area) r = RECT{area->x, area->y, area->width, area->height};
    void* aux = nullptr;
    INT aux_size = 0;
    // Not every import library names the effect calls (the 32-bit one has
    // none): look the call up in the loaded GDI+ instead.
    using ApplyEffect = Gdiplus::GpStatus(WINAPI*)(GpBitmap*, Gdiplus::CGpEffect*, RECT*, BOOL, VOID**, INT*);
    // Looked up once, on the first call, and kept for later calls; if GDI+ does not export the
    // entry point, NotImplemented is reported.
    static const ApplyEffect apply = reinterpret_cast<ApplyEffect>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"gdiplus.dll"), "GdipBitmapApplyEffect")));
    if (!apply) return ok(Gdiplus::NotImplemented);
    bool result = ok(apply(as<GpBitmap>(bitmap_), as<Gdiplus::CGpEffect>(effect.handle), area ? &r : nullptr,
                           effect.use_auxiliary_data, &aux, &aux_size));
    // The new auxiliary block now belongs to the effect, and the next apply frees it; its size is
    // 0 when no block came back.
    effect.auxiliary_data = aux;
    effect.auxiliary_size = aux ? aux_size : 0;
    return result;
}

// Rotates the four corners of a box whose half-sides are (width - 1) / 2 and (height - 1) / 2, and
// measures the spread across the diagonals. Worked example: 101 × 51 at 90 degrees gives a = 50, b
// = 25, corners (25, 50), (25, -50), (-25, 50), (-25, -50), so out_w = 50 and out_h = 100.
void GdiplusBitmap::rotated_size(float width, float height, std::int32_t angle, float& out_w, float& out_h) {
    float theta = static_cast<float>(angle * 3.1415926535 / 180.0);
    float c = std::cos(theta), s = std::sin(theta);
    float a = (width - 1) / 2, b = (height - 1) / 2;
    auto tx = [&](float x, float y) { return c * x + s * y; };
    auto ty = [&](float x, float y) { return -s * x + c * y; };
    float x1 = tx(-a, b), y1 = ty(-a, b);
    float x2 = tx(a, b), y2 = ty(a, b);
    float x3 = tx(-a, -b), y3 = ty(-a, -b);
    float x4 = tx(a, -b), y4 = ty(a, -b);
    out_w = std::max(std::fabs(x4 - x1), std::fabs(x3 - x2));
    out_h = std::max(std::fabs(y4 - y1), std::fabs(y3 - y2));
}

bool GdiplusBitmap::rotate_into(float angle, GdiplusObject& destination, const std::uint32_t* background,
                                const std::int32_t* interpolation_mode, const SizeF* size) {
    // The source size decides the centring offset below, and the canvas size when no size is
    // given.
    UINT w = 0, h = 0;
    G::GdipGetImageWidth(as<GpImage>(bitmap_), &w);
    G::GdipGetImageHeight(as<GpImage>(bitmap_), &h);
    float W, H;
    if (size) {
        W = size->width;
        H = size->height;
    } else {
        // angle is cut to whole degrees for the size only; the drawing below rotates by the full
        // angle.
        rotated_size(static_cast<float>(w), static_cast<float>(h), static_cast<std::int32_t>(angle), W, H);
    }
    GpBitmap* out = nullptr;
    // A NaN side fails every comparison and is refused as well as sides under 1 or over
    // kMaxPictureSide.
    if (!(W >= 1 && H >= 1 && W <= kMaxPictureSide && H <= kMaxPictureSide)) return ok(Gdiplus::InvalidParameter);
    if (!ok(G::GdipCreateBitmapFromScan0(static_cast<INT>(W), static_cast<INT>(H), 0, PixelFormat32bppARGB, nullptr,
                                         &out)))
        return false;
    float dx = 0, dy = 0;
    G::GdipGetImageHorizontalResolution(as<GpImage>(bitmap_), &dx);
    G::GdipGetImageVerticalResolution(as<GpImage>(bitmap_), &dy);
    // The canvas takes the source's resolution, so DrawImage at its physical size keeps the same
    // pixel scale.
    G::GdipBitmapSetResolution(out, dx, dy);
    Gdiplus::GpGraphics* g = nullptr;
    // Each failure path below frees what has been made so far, and leaves destination untouched.
    if (!ok(G::GdipGetImageGraphicsContext(out, &g))) {
        G::GdipDisposeImage(out);
        return false;
    }
    if (background) {
        Gdiplus::GpSolidFill* brush = nullptr;
        if (!ok(G::GdipCreateSolidFill(*background, &brush))) {
            G::GdipDisposeImage(out);
            G::GdipDeleteGraphics(g);
            return false;
        }
        G::GdipFillRectangle(g, brush, 0, 0, W, H);
        G::GdipDeleteBrush(brush);
    }
    if (interpolation_mode) G::GdipSetInterpolationMode(g, static_cast<Gdiplus::InterpolationMode>(*interpolation_mode));
    Gdiplus::GpMatrix* m = nullptr;
    if (!ok(G::GdipCreateMatrix(&m))) {
        G::GdipDisposeImage(out);
        G::GdipDeleteGraphics(g);
        return false;
    }
    // Prepends run in reverse, so a point is first moved by ((W - w) / 2, (H - h) / 2) to centre
    // the source on the canvas, then turned about the canvas centre. For w = h = W = H = 100 the
    // shift is 0 and the turn is about (50, 50).
    G::GdipTranslateMatrix(m, W / 2, H / 2, Gdiplus::MatrixOrderPrepend);
    G::GdipRotateMatrix(m, angle, Gdiplus::MatrixOrderPrepend);
    G::GdipTranslateMatrix(m, -W / 2, -H / 2, Gdiplus::MatrixOrderPrepend);
    G::GdipTranslateMatrix(m, (W - w) / 2, (H - h) / 2, Gdiplus::MatrixOrderPrepend);
    G::GdipSetWorldTransform(g, m);
    bool drawn = ok(G::GdipDrawImage(g, as<GpImage>(bitmap_), 0, 0));
    G::GdipResetWorldTransform(g);
    G::GdipDeleteMatrix(m);
    G::GdipDeleteGraphics(g);
    // destination gets the new bitmap even when drawing failed, and the return value reports the
    // drawing.
    destination.set_native(handle_of(out));
    return drawn;
}

}  // namespace imaging
