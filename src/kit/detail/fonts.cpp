#include "kit/detail/fonts.h"

#include "imaging/gdiplus_startup.h"
#include "platform/out_of_memory.h"

#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace kit::detail {
using namespace Gdiplus;

namespace {

struct FontKey {
    std::wstring face;
    float size;
    bool bold;
    bool operator<(const FontKey& o) const {
        return std::tie(face, size, bold) < std::tie(o.face, o.size, o.bold);
    }
};

// Fonts and formats live for the whole program; there are only a few.
std::map<FontKey, GpFont*>& font_cache() {
    static std::map<FontKey, GpFont*> cache;
    return cache;
}

// The face the system uses for its own windows' text (message boxes):
// "Segoe UI" or "Microsoft YaHei UI" on Windows, Tahoma under Wine.
std::wstring system_gui_face() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0] != 0)
        return metrics.lfMessageFont.lfFaceName;
    LOGFONTW stock{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock) != 0 && stock.lfFaceName[0] != 0)
        return stock.lfFaceName;
    return {};
}

// The face GDI's font mapper really draws the GUI face with: where that
// face is not installed either (a Wine prefix without Tahoma), the mapper
// still picks an installed one that GDI+ can name.
std::wstring mapped_face(const std::wstring& face) {
    LOGFONTW want{};
    want.lfHeight = -12;
    want.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(want.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&want);
    HDC dc = CreateCompatibleDC(nullptr);
    wchar_t name[LF_FACESIZE] = L"";
    if (font != nullptr && dc != nullptr) {
        HGDIOBJ old = SelectObject(dc, font);
        GetTextFaceW(dc, LF_FACESIZE, name);
        SelectObject(dc, old);
    }
    if (dc != nullptr) DeleteDC(dc);
    if (font != nullptr) DeleteObject(font);
    return name;
}

// Any installed family at all, for a system whose mapper names none.
GpFontFamily* first_installed_family() {
    GpFontCollection* installed = nullptr;
    if (gp::GdipNewInstalledFontCollection(&installed) != Ok || installed == nullptr) return nullptr;
    INT count = 0;
    if (gp::GdipGetFontCollectionFamilyCount(installed, &count) != Ok || count <= 0) return nullptr;
    std::unique_ptr<GpFontFamily*[]> families(new GpFontFamily*[static_cast<size_t>(count)]());
    INT found = 0;
    if (gp::GdipGetFontCollectionFamilyList(installed, count, families.get(), &found) != Ok || found <= 0)
        return nullptr;
    GpFontFamily* copy = nullptr;
    if (gp::GdipCloneFontFamily(families[0], &copy) != Ok) return nullptr;
    return copy;
}

GpFont* font_of_family(GpFontFamily* family, const TextStyle& style) {
    GpFont* font = nullptr;
    if (gp::GdipCreateFont(family, style.size_pt * kPointsToPixels, style.bold ? FontStyleBold : FontStyleRegular,
                           UnitPixel, &font) != Ok)
        return nullptr;
    return font;
}

}  // namespace

GpFont* font_for(const TextStyle& style) {
    FontKey key{style.face, style.size_pt, style.bold};
    auto& cache = font_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // A face that is not installed (the Chinese face in a bare Wine
    // prefix, say) gives way to the system's GUI face (as named, then as
    // the font mapper resolves it), then to whatever sans-serif face GDI+
    // knows, then to any installed face: some text always beats none.
    GpFont* font = nullptr;
    const std::wstring gui = system_gui_face();
    for (const std::wstring& face : {style.face, gui, mapped_face(gui)}) {
        GpFontFamily* family = nullptr;
        if (face.empty() || gp::GdipCreateFontFamilyFromName(face.c_str(), nullptr, &family) != Ok) family = nullptr;
        if (family == nullptr) continue;
        font = font_of_family(family, style);
        gp::GdipDeleteFontFamily(family);
        if (font != nullptr) break;
    }
    if (font == nullptr) {
        GpFontFamily* family = nullptr;
        if (gp::GdipGetGenericFontFamilySansSerif(&family) == Ok && family != nullptr) {
            font = font_of_family(family, style);
            gp::GdipDeleteFontFamily(family);
        }
    }
    if (font == nullptr) {
        if (GpFontFamily* family = first_installed_family()) {
            font = font_of_family(family, style);
            gp::GdipDeleteFontFamily(family);
        }
    }
    // A font the cache could not note is not kept: the next call makes it again.
    const platform::UndoOnFailure drop([font] {
        if (font != nullptr) gp::GdipDeleteFont(font);
    });
    cache[key] = font;
    return font;
}

GpStringFormat* format_for(const TextStyle& style) {
    static std::map<int, GpStringFormat*> cache;
    int key = static_cast<int>(style.horizontal) * 16 + static_cast<int>(style.vertical) * 4 + (style.wrap ? 1 : 0);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    GpStringFormat* format = nullptr;
    gp::GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
    if (format != nullptr) {
        auto align = [](Align a) {
            return a == Align::Near ? StringAlignmentNear : a == Align::Center ? StringAlignmentCenter
                                                                               : StringAlignmentFar;
        };
        gp::GdipSetStringFormatAlign(format, align(style.horizontal));
        gp::GdipSetStringFormatLineAlign(format, align(style.vertical));
        gp::GdipSetStringFormatFlags(format, style.wrap ? 0 : StringFormatFlagsNoWrap);
        gp::GdipSetStringFormatTrimming(format, style.wrap ? StringTrimmingWord : StringTrimmingEllipsisCharacter);
    }
    const platform::UndoOnFailure drop([format] {
        if (format != nullptr) gp::GdipDeleteStringFormat(format);
    });
    cache[key] = format;
    return format;
}

namespace {

// One pixel to measure on, set up as every surface is: the text rendering
// hint changes what GDI+ measures.
GpGraphics* scratch_graphics() {
    static GpBitmap* bitmap = nullptr;
    static GpGraphics* graphics = nullptr;
    if (graphics != nullptr || !imaging::ensure_gdiplus_started()) return graphics;
    if (bitmap == nullptr && gp::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppPARGB, nullptr, &bitmap) != Ok)
        bitmap = nullptr;
    if (bitmap != nullptr && gp::GdipGetImageGraphicsContext(bitmap, &graphics) == Ok)
        prepare(graphics);
    else
        graphics = nullptr;
    return graphics;
}

// The format lines are measured in: unbroken, from the left.
GpStringFormat* line_format(const TextStyle& style) {
    TextStyle plain = style;
    plain.wrap = false;
    plain.horizontal = Align::Near;
    return format_for(plain);
}

Gdiplus::RectF measured_bounds(std::wstring_view text, const TextStyle& style) {
    Gdiplus::RectF bounds;
    GpGraphics* scratch = scratch_graphics();
    GpFont* font = scratch != nullptr ? font_for(style) : nullptr;
    if (text.empty() || font == nullptr) return bounds;
    Gdiplus::RectF layout(0, 0, 100000, 100000);
    const std::wstring copy(text);
    gp::GdipMeasureString(scratch, copy.c_str(), static_cast<INT>(copy.size()), font, &layout, line_format(style),
                          &bounds, nullptr, nullptr);
    return bounds;
}

}  // namespace

float measured_width(std::wstring_view text, const TextStyle& style) { return measured_bounds(text, style).Width; }

float measured_line_pitch(const TextStyle& style) {
    return measured_bounds(L"x\nx", style).Height - measured_bounds(L"x", style).Height;
}

bool measure_advances(std::wstring_view text, const CharacterSpan* spans, int count, const TextStyle& style,
                      float* advances) {
    if (count <= 0 || count > kMostSpansMeasuredAtOnce) return false;
    GpGraphics* scratch = scratch_graphics();
    GpFont* font = scratch != nullptr ? font_for(style) : nullptr;
    if (font == nullptr) return false;
    // A format of its own (the ranges are kept in the format), in which a
    // space at a line's end counts as one anywhere else.
    static GpStringFormat* format = nullptr;
    if (format == nullptr &&
        gp::GdipCreateStringFormat(StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces, LANG_NEUTRAL,
                                   &format) != Ok)
        format = nullptr;
    if (format == nullptr) return false;
    // Copied before any region is made: a copy that runs short leaves none.
    const std::wstring copy(text);
    CharacterRange ranges[kMostSpansMeasuredAtOnce];
    GpRegion* regions[kMostSpansMeasuredAtOnce] = {};
    for (int i = 0; i < count; ++i) ranges[i] = CharacterRange(spans[i].start, spans[i].length);
    bool ok = gp::GdipSetStringFormatMeasurableCharacterRanges(format, count, ranges) == Ok;
    for (int i = 0; ok && i < count; ++i) ok = gp::GdipCreateRegion(&regions[i]) == Ok;
    const Gdiplus::RectF layout(0, 0, 100000, 100000);
    ok = ok && gp::GdipMeasureCharacterRanges(scratch, copy.c_str(), static_cast<INT>(copy.size()), font, layout,
                                              format, count, regions) == Ok;
    for (int i = 0; i < count; ++i) {
        Gdiplus::RectF bounds;
        if (ok) ok = gp::GdipGetRegionBounds(regions[i], scratch, &bounds) == Ok;
        if (ok) advances[i] = bounds.Width;
        if (regions[i] != nullptr) gp::GdipDeleteRegion(regions[i]);
    }
    return ok;
}

}  // namespace kit::detail
