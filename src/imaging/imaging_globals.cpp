/*
 * Owns the imaging layer's four global objects: init starts GDI+ first, then creates each object
 * whose pointer is still null, and release deletes them in reverse order and nulls each pointer,
 * so a later init builds them anew.
 */
#include "imaging/imaging_globals.h"

#include "imaging/gdiplus_startup.h"
#include "imaging/picture.h"
#include "imaging/pixel_array.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur_library.h"

namespace imaging {

SkinImageTools* skin_image_tools = nullptr;
StackBlurLibrary* stack_blur_library = nullptr;
PixelArray* pixel_array = nullptr;
Picture* wallpaper_bitmap = nullptr;

void init_imaging_globals() {
    ensure_gdiplus_started();
    if (!skin_image_tools) skin_image_tools = new SkinImageTools();
    if (!stack_blur_library) stack_blur_library = new StackBlurLibrary();
    if (!pixel_array) pixel_array = new PixelArray();
    if (!wallpaper_bitmap) wallpaper_bitmap = new Picture();
}

void release_imaging_globals() {
    // Deleting a null pointer does nothing, so release may run even without a prior init.
    delete wallpaper_bitmap;
    wallpaper_bitmap = nullptr;
    delete pixel_array;
    pixel_array = nullptr;
    delete stack_blur_library;
    stack_blur_library = nullptr;
    delete skin_image_tools;
    skin_image_tools = nullptr;
}

}  // namespace imaging
