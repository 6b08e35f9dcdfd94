// The small pictures the pages show, drawn by our own code: the account
// kinds' badges, the default head and the version categories' icons.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// 73 x 28 badge of an account kind (1 official .. 4 external); any other
// kind gives the red badge that leads to the account page.
std::string account_badge_picture(int32_t type);
// 38 x 38 head shown for an account whose head image is not cached.
std::string default_head_picture();
// 24 x 24 icon of a catalogue category: 1 release, 2 snapshot, 3 beta,
// 4 alpha, anything else a neutral one.
std::string category_icon_picture(int32_t category);

}  // namespace ui
