// The long-lived objects of the imaging layer. Start-up makes them before
// any window exists (GDI+ is started first) and the end of the program
// destroys them.
#pragma once

namespace imaging {

class SkinImageTools;
class StackBlurLibrary;
class PixelArray;
class Picture;

extern SkinImageTools* skin_image_tools;
extern StackBlurLibrary* stack_blur_library;
extern PixelArray* pixel_array;
// The wallpaper as the resampler reads and writes it.
extern Picture* wallpaper_bitmap;

void init_imaging_globals();
void release_imaging_globals();

}  // namespace imaging
