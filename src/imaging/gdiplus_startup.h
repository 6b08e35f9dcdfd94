// Starting GDI+.
//
// The program starts GDI+ once, early in start-up, and never shuts that
// start down; the wallpaper tint nests a start and a shutdown of its own
// around its work, which GDI+ allows.
#pragma once

#include <cstdint>

namespace imaging {

// Token of the program-wide start; 0 until ensure_gdiplus_started ran.
extern std::uintptr_t gdiplus_token;
// Token of the latest gdiplus_startup.
extern std::uintptr_t tint_gdiplus_token;

// Starts GDI+ (version 1) unless the program-wide start already happened.
// True when GDI+ runs afterwards. Safe to call from several threads.
bool ensure_gdiplus_started();

// GdiplusStartup with the version and no callbacks; the token (0 on
// failure) is also stored in tint_gdiplus_token.
std::uintptr_t gdiplus_startup(std::uint32_t version = 1);
// GdiplusShutdown of the token; without one, of tint_gdiplus_token, which
// is then cleared. A token of 0 shuts nothing down.
void gdiplus_shutdown(std::uintptr_t token);
void gdiplus_shutdown();

}  // namespace imaging
