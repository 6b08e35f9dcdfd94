// Family A drawing surface: the whole GDI+ graphics interface, one
// operation per flat call (conventions in gdiplus_object.h). Pens, brushes,
// images, regions and the other objects are passed as family-A objects;
// optional ones (attributes, matrix, format) as pointers, null for none.
// Coordinates are reals, integers in the _i operations; angles are degrees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/gdiplus_object.h"

namespace imaging {

// Forward-declared for the measure_character_ranges pair, whose output vectors own one
// GdiplusRegion per measured range.
class GdiplusRegion;
using GdiplusObjectRef = const GdiplusObject&;

// Each operation runs against the graphics handle kept in typed_ (see graphics()). Pens, brushes,
// images and the other objects it uses must already hold native handles, because the call works on
// those handles and not on the wrapper.
class GdiplusGraphics : public GdiplusObject {
public:
    ~GdiplusGraphics() override;

    // GdipDeleteGraphics, then ReleaseDC when the graphics came from a
    // window's device context; false without a graphics.
    bool delete_();
    // Pushes pending drawing out to the device; the intention value goes to GDI+ as its
    // FlushIntention, which decides whether the call waits for the drawing to finish.
    void flush(std::int32_t intention = 0);
    // Window 0 (the screen) or 0x10014: the window's DC is taken and
    // released again by delete_. Other windows: GdipCreateFromHWND(ICM).
    bool create_from_window(void* hwnd, bool use_icm = false);
    // A graphics made here has no window, so by the delete_ rule the DC is never released by this
    // object and stays the caller's to free.
    bool create_from_hdc(void* hdc, void* device = nullptr);
    // Drawing then goes into the image's own pixels, so the image object must outlive this
    // graphics.
    bool create_from_image(const GdiplusObject& image);
    // Each DC taken here must be handed back through release_dc before any other drawing on this
    // graphics, as GDI+ requires.
    void* get_dc();
    bool release_dc(void* hdc);
    // The rendering origin sets where dither patterns and hatch brushes are anchored, given in
    // device pixels.
    bool get_rendering_origin(std::int32_t& x, std::int32_t& y);
    bool set_rendering_origin(std::int32_t x, std::int32_t y);
    std::int32_t get_compositing_mode();
    bool set_compositing_mode(std::int32_t mode);
    std::int32_t get_compositing_quality();
    bool set_compositing_quality(std::int32_t quality);
    bool set_text_rendering_hint(std::int32_t hint);
    std::int32_t get_text_rendering_hint();
    // GDI+ accepts contrast values 0 through 12 for antialiased text.
    bool set_text_contrast(std::uint32_t contrast);
    std::uint32_t get_text_contrast();
    bool set_interpolation_mode(std::int32_t mode);
    std::int32_t get_interpolation_mode();
    bool set_smoothing_mode(std::int32_t mode);
    std::int32_t get_smoothing_mode();
    bool set_pixel_offset_mode(std::int32_t mode);
    std::int32_t get_pixel_offset_mode();
    bool set_world_transform(GdiplusObjectRef matrix);
    // Copies the graphics' current transform into the given matrix object, replacing its values.
    bool get_world_transform(GdiplusObjectRef matrix);
    bool reset_world_transform();
    // order is passed as GDI+'s MatrixOrder and decides whether the new matrix goes before or
    // after the current transform.
    bool multiply_world_transform(GdiplusObjectRef matrix, std::int32_t order = 0);
    bool translate_world_transform(float dx, float dy, std::int32_t order = 0);
    bool scale_world_transform(float sx, float sy, std::int32_t order = 0);
    // The _about forms take a centre point as well as the factor or angle, unlike the plain forms.
    bool scale_world_transform_about(float sx, float sy, PointF centre, std::int32_t order = 0);
    bool rotate_world_transform(float angle, std::int32_t order = 0);
    bool rotate_world_transform_about(float angle, PointF centre, std::int32_t order = 0);
    // Page unit and page scale together turn world units into device units, after the world
    // transform has been applied.
    bool set_page_unit(std::int32_t unit);
    std::int32_t get_page_unit();
    bool set_page_scale(float scale);
    float get_page_scale();
    // Resolution of the device behind the graphics, in dots per inch.
    float get_dpi_x();
    float get_dpi_y();
    // Rewrites each point of the vector in place, converting it from source_space to
    // destination_space (GDI+ CoordinateSpace values).
    bool transform_points(std::int32_t destination_space, std::int32_t source_space, std::vector<PointF>& points);
    bool transform_points_i(std::int32_t destination_space, std::int32_t source_space, std::vector<Point>& points);
    // argb is passed by reference, so it may carry both the colour to match and the colour found.
    std::uint32_t get_nearest_color(std::uint32_t& argb);

    // Each draw operation outlines with the pen given first; each _i form matches the operation
    // above it with integer coordinates.
    bool draw_line(GdiplusObjectRef pen, float x1, float y1, float x2, float y2);
    bool draw_line_i(GdiplusObjectRef pen, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Joins the points in order: n points give n - 1 segments, and the last point is not joined
    // back to the first.
    bool draw_lines(GdiplusObjectRef pen, std::vector<PointF>& points);
    bool draw_lines_i(GdiplusObjectRef pen, std::vector<Point>& points);
    // The arc lies on the ellipse inside the rectangle; start and sweep go clockwise from the
    // x-axis, in degrees.
    bool draw_arc(GdiplusObjectRef pen, float x, float y, float w, float h, float start, float sweep);
    bool draw_arc_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, float start,
                    float sweep);
    bool draw_bezier(GdiplusObjectRef pen, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4);
    bool draw_bezier_i(GdiplusObjectRef pen, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4);
    // The points chain cubic Bézier curves: four for the first, then three more for each further
    // curve, with each end point starting the next (7 points make 2 curves).
    bool draw_beziers(GdiplusObjectRef pen, std::vector<PointF>& points);
    bool draw_beziers_i(GdiplusObjectRef pen, std::vector<Point>& points);
    bool draw_rectangle(GdiplusObjectRef pen, float x, float y, float w, float h);
    bool draw_rectangle_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    bool draw_rectangles(GdiplusObjectRef pen, std::vector<RectF>& rects);
    bool draw_rectangles_i(GdiplusObjectRef pen, std::vector<Rect>& rects);
    bool draw_ellipse(GdiplusObjectRef pen, float x, float y, float w, float h);
    bool draw_ellipse_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    bool draw_pie(GdiplusObjectRef pen, float x, float y, float w, float h, float start, float sweep);
    bool draw_pie_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, float start,
                    float sweep);
    // The outline is closed from the last point back to the first.
    bool draw_polygon(GdiplusObjectRef pen, std::vector<PointF>& points);
    bool draw_polygon_i(GdiplusObjectRef pen, std::vector<Point>& points);
    bool draw_path(GdiplusObjectRef pen, GdiplusObjectRef path);
    // A cardinal spline through every point; the 2 forms add a tension value that sets how tightly
    // the curve bends between points.
    bool draw_curve(GdiplusObjectRef pen, std::vector<PointF>& points);
    bool draw_curve_i(GdiplusObjectRef pen, std::vector<Point>& points);
    bool draw_curve2(GdiplusObjectRef pen, std::vector<PointF>& points, float tension);
    bool draw_curve2_i(GdiplusObjectRef pen, std::vector<Point>& points, float tension);
    // offset is the index of the first point drawn and segments is how many spans are drawn from
    // there; the other points still shape the curve.
    bool draw_curve3(GdiplusObjectRef pen, std::vector<PointF>& points, std::int32_t offset, std::int32_t segments,
                     float tension);
    bool draw_curve3_i(GdiplusObjectRef pen, std::vector<Point>& points, std::int32_t offset, std::int32_t segments,
                       float tension);
    // As draw_curve, but the spline also runs from the last point back to the first.
    bool draw_closed_curve(GdiplusObjectRef pen, std::vector<PointF>& points);
    bool draw_closed_curve_i(GdiplusObjectRef pen, std::vector<Point>& points);
    bool draw_closed_curve2(GdiplusObjectRef pen, std::vector<PointF>& points, float tension);
    bool draw_closed_curve2_i(GdiplusObjectRef pen, std::vector<Point>& points, float tension);
    // GdipGraphicsClear; without a colour the surface becomes transparent black.
    bool clear(std::uint32_t argb = 0);
    // Each fill operation paints the inside with the brush given first, and draws no outline.
    bool fill_rectangle(GdiplusObjectRef brush, float x, float y, float w, float h);
    bool fill_rectangle_rect(GdiplusObjectRef brush, const RectF& rect);
    bool fill_rectangle_i(GdiplusObjectRef brush, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    bool fill_rectangles(GdiplusObjectRef brush, std::vector<RectF>& rects);
    bool fill_rectangles_i(GdiplusObjectRef brush, std::vector<Rect>& rects);
    // fill_mode is passed as GDI+'s FillMode and decides which parts of a self-crossing outline
    // count as inside.
    bool fill_polygon(GdiplusObjectRef brush, std::vector<PointF>& points, std::int32_t fill_mode = 0);
    bool fill_polygon_i(GdiplusObjectRef brush, std::vector<Point>& points, std::int32_t fill_mode = 0);
    bool fill_ellipse(GdiplusObjectRef brush, float x, float y, float w, float h);
    bool fill_ellipse_i(GdiplusObjectRef brush, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    bool fill_pie(GdiplusObjectRef brush, float x, float y, float w, float h, float start, float sweep);
    bool fill_pie_i(GdiplusObjectRef brush, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    float start, float sweep);
    bool fill_path(GdiplusObjectRef brush, GdiplusObjectRef path);
    bool fill_closed_curve(GdiplusObjectRef brush, std::vector<PointF>& points);
    bool fill_closed_curve2(GdiplusObjectRef brush, std::vector<PointF>& points, float tension,
                            std::int32_t fill_mode = 0);
    bool fill_closed_curve_i(GdiplusObjectRef brush, std::vector<Point>& points);
    bool fill_closed_curve2_i(GdiplusObjectRef brush, std::vector<Point>& points, float tension,
                              std::int32_t fill_mode = 0);
    // Fills the area the region describes, as it is when the call is made.
    bool fill_region(GdiplusObjectRef brush, GdiplusObjectRef region);

    // Text is laid out inside layout and wraps at its edges; a null format uses GDI+'s defaults.
    // The narrow form takes std::string, the _w form UTF-16 text in Bytes.
    bool draw_string(const std::string& text, GdiplusObjectRef font, GdiplusObjectRef brush, const RectF& layout,
                     const GdiplusObject* format);
    bool draw_string_w(const Bytes& utf16_text, GdiplusObjectRef font, GdiplusObjectRef brush, const RectF& layout,
                       const GdiplusObject* format);
    // bounding_box receives the rectangle the text would fill when laid out like draw_string.
    bool measure_string(const std::string& text, GdiplusObjectRef font, const RectF& layout,
                        const GdiplusObject* format, RectF& bounding_box);
    bool measure_string_w(const Bytes& utf16_text, GdiplusObjectRef font, const RectF& layout,
                          const GdiplusObject* format, RectF& bounding_box);
    // The ranges to measure come from format; region_count must equal the number of ranges it
    // holds, and regions receives one region per range.
    bool measure_character_ranges(const std::string& text, GdiplusObjectRef font, const RectF& layout,
                                  const GdiplusObject* format, std::int32_t region_count,
                                  std::vector<std::unique_ptr<GdiplusRegion>>& regions);
    bool measure_character_ranges_w(const Bytes& utf16_text, GdiplusObjectRef font, const RectF& layout,
                                    const GdiplusObject* format, std::int32_t region_count,
                                    std::vector<std::unique_ptr<GdiplusRegion>>& regions);
    // positions gives where each glyph is placed; flags is passed as GDI+ DriverStringOptions, and
    // matrix, when given, adds a transform for the glyphs.
    bool draw_driver_string(const std::string& text, GdiplusObjectRef font, GdiplusObjectRef brush,
                            std::vector<PointF>& positions, std::int32_t flags = 1,
                            const GdiplusObject* matrix = nullptr);
    bool draw_driver_string_w(const Bytes& utf16_text, GdiplusObjectRef font, GdiplusObjectRef brush,
                              std::vector<PointF>& positions, std::int32_t flags = 1,
                              const GdiplusObject* matrix = nullptr);

    // Drawn at the image's physical size, which GDI+ works out from the image's own resolution and
    // not its pixel count.
    bool draw_image(GdiplusObjectRef image, float x, float y);
    bool draw_image_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y);
    bool draw_cached_bitmap(GdiplusObjectRef cached_bitmap, float x, float y);
    // The whole image into the rectangle.
    bool draw_image_scaled(GdiplusObjectRef image, float x, float y, float w, float h, std::int32_t unit = 2);
    bool draw_image_scaled_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             std::int32_t unit = 2);
    // Upper-left, upper-right and lower-left corners of the destination.
    bool draw_image_points(GdiplusObjectRef image, float x1, float y1, float x2, float y2, float x3, float y3);
    bool draw_image_points_i(GdiplusObjectRef image, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                             std::int32_t y2, std::int32_t x3, std::int32_t y3);
    // Draws the part of the image at sx, sy, sw, sh, measured in unit, with its upper-left corner
    // at x, y.
    bool draw_image_point_rect(GdiplusObjectRef image, float x, float y, float sx, float sy, float sw, float sh,
                               std::int32_t unit = 2);
    bool draw_image_point_rect_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t sx,
                                 std::int32_t sy, std::int32_t sw, std::int32_t sh, std::int32_t unit = 2);
    // The source part sx, sy, sw, sh is stretched to fill x, y, w, h; when given, attributes
    // changes the colours as they are drawn.
    bool draw_image_rect_rect(GdiplusObjectRef image, float x, float y, float w, float h, float sx, float sy,
                              float sw, float sh, std::int32_t unit = 2, const GdiplusObject* attributes = nullptr);
    bool draw_image_rect_rect_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w,
                                std::int32_t h, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                                std::int32_t unit = 2, const GdiplusObject* attributes = nullptr);
    // Like draw_image_points, but only the source rectangle of the image is mapped onto the three
    // destination corners.
    bool draw_image_points_rect(GdiplusObjectRef image, float x1, float y1, float x2, float y2, float x3, float y3,
                                float sx, float sy, float sw, float sh, std::int32_t unit = 2,
                                const GdiplusObject* attributes = nullptr);
    bool draw_image_points_rect_i(GdiplusObjectRef image, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2, std::int32_t x3, std::int32_t y3, std::int32_t sx,
                                  std::int32_t sy, std::int32_t sw, std::int32_t sh, std::int32_t unit = 2,
                                  const GdiplusObject* attributes = nullptr);

    // Metafile enumeration; `callback` is an EnumerateMetafileProc.
    bool enumerate_metafile_dest_point(GdiplusObjectRef metafile, const PointF& destination, void* callback,
                                       void* data = nullptr, const GdiplusObject* attributes = nullptr);
    // Each enumerate operation plays the metafile onto a destination and passes each record to
    // callback, along with data as given.
    bool enumerate_metafile_dest_point_i(GdiplusObjectRef metafile, const Point& destination, void* callback,
                                         void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_dest_points(GdiplusObjectRef metafile, std::vector<PointF>& points, void* callback,
                                        void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_dest_points_i(GdiplusObjectRef metafile, std::vector<Point>& points, void* callback,
                                          void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_dest_rect(GdiplusObjectRef metafile, const RectF& destination, void* callback,
                                      void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_dest_rect_i(GdiplusObjectRef metafile, const Rect& destination, void* callback,
                                        void* data = nullptr, const GdiplusObject* attributes = nullptr);
    // The src_rect forms play only the part of the metafile inside source, measured in
    // source_unit.
    bool enumerate_metafile_src_rect_dest_point(GdiplusObjectRef metafile, const PointF& destination,
                                                const RectF& source, std::int32_t source_unit, void* callback,
                                                void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_src_rect_dest_point_i(GdiplusObjectRef metafile, const Point& destination,
                                                  const Rect& source, std::int32_t source_unit, void* callback,
                                                  void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_src_rect_dest_points(GdiplusObjectRef metafile, std::vector<PointF>& points,
                                                 const RectF& source, std::int32_t source_unit, void* callback,
                                                 void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_src_rect_dest_points_i(GdiplusObjectRef metafile, std::vector<Point>& points,
                                                   const Rect& source, std::int32_t source_unit, void* callback,
                                                   void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_src_rect_dest_rect(GdiplusObjectRef metafile, const RectF& destination,
                                               const RectF& source, std::int32_t source_unit, void* callback,
                                               void* data = nullptr, const GdiplusObject* attributes = nullptr);
    bool enumerate_metafile_src_rect_dest_rect_i(GdiplusObjectRef metafile, const Rect& destination,
                                                 const Rect& source, std::int32_t source_unit, void* callback,
                                                 void* data = nullptr, const GdiplusObject* attributes = nullptr);

    // Each set_clip operation merges the new shape with the current clip by combine_mode (GDI+
    // CombineMode); here the shape is another graphics' clip.
    bool set_clip_graphics(GdiplusObjectRef graphics, std::int32_t combine_mode = 0);
    bool set_clip_path(GdiplusObjectRef path, std::int32_t combine_mode = 0);
    bool set_clip_rect(float x, float y, float w, float h, std::int32_t combine_mode = 0);
    bool set_clip_rect_i(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                         std::int32_t combine_mode = 0);
    bool set_clip_region(GdiplusObjectRef region, std::int32_t combine_mode = 0);
    // Takes the clip from a GDI region handle, which stays the caller's to delete.
    bool set_clip_hrgn(void* hrgn, std::int32_t combine_mode = 0);
    bool reset_clip();
    // Moves the clip region by the offset, without changing its shape.
    bool translate_clip(float dx, float dy);
    bool translate_clip_i(std::int32_t dx, std::int32_t dy);
    bool get_clip(GdiplusObjectRef region);
    RectF get_clip_bounds();
    Rect get_clip_bounds_i();
    // Visible forms use the clip limited to the part of the device that can be seen, such as a
    // window's visible area.
    RectF get_visible_clip_bounds();
    Rect get_visible_clip_bounds_i();
    bool is_clip_empty();
    bool is_visible_clip_empty();
    bool is_visible_point(float x, float y);
    bool is_visible_point_i(std::int32_t x, std::int32_t y);
    bool is_visible_rect(float x, float y, float w, float h);
    bool is_visible_rect_i(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    // Returns a token for restore_graphics; restoring it also drops every state saved after it.
    std::uint32_t save_graphics();
    bool restore_graphics(std::uint32_t state);
    // Opens a nested state in which source maps onto destination, measured in unit; the returned
    // token closes it through end_container.
    std::uint32_t begin_container(const RectF& destination, const RectF& source, std::int32_t unit = 0);
    std::uint32_t begin_container_i(const Rect& destination, const Rect& source, std::int32_t unit = 0);
    // Opens a nested state that maps no rectangle onto another.
    std::uint32_t begin_container2();
    bool end_container(std::uint32_t state);
    // Adds the bytes as a comment record when the graphics is recording a metafile.
    bool comment(const Bytes& data);

    // The native graphics handle as the base class holds it, for calls made outside this class.
    GdipHandle graphics() const { return typed_; }

private:
    // Helpers under the string and _w text operations, taking the text as a wide-character
    // pointer.
    bool draw_string_utf16(const wchar_t* text, GdiplusObjectRef font, GdiplusObjectRef brush, const RectF& layout,
                           const GdiplusObject* format);
    bool measure_string_utf16(const wchar_t* text, GdiplusObjectRef font, const RectF& layout,
                              const GdiplusObject* format, RectF& bounding_box);
    bool measure_ranges_utf16(const wchar_t* text, GdiplusObjectRef font, const RectF& layout,
                              const GdiplusObject* format, std::int32_t region_count,
                              std::vector<std::unique_ptr<GdiplusRegion>>& regions);
    bool draw_driver_utf16(const wchar_t* text, GdiplusObjectRef font, GdiplusObjectRef brush,
                           std::vector<PointF>& positions, std::int32_t flags, const GdiplusObject* matrix);

    // -1 when the graphics does not come from a window's device context.
    std::intptr_t window_ = -1;
    // The device context taken by create_from_window for the windows delete_ releases; it goes
    // back to window_ through ReleaseDC.
    void* dc_ = nullptr;
};

}  // namespace imaging
