// The toolkit's web sources: the forum's slideshows, a news list and random
// pictures. Every address is a setting; the paths are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace launch {

struct SlideItem {
    std::string picture;
    std::string link;
    std::string title;
};

struct NewsItem {
    std::string title;
    std::string classify;
    std::string time;
    std::string link;
};

// A page or news list is tens of kilobytes; a reply far larger is not one,
// and the regular expressions must not crawl through megabytes. No more of
// a reply is read.
inline constexpr size_t kMostWebPageBytes = size_t{4} << 20;
// A random wallpaper is one picture: a few megabytes at most.
inline constexpr size_t kMostWebPictureBytes = size_t{32} << 20;

// Base addresses (scheme, host and optional port, no trailing "/") unless
// said otherwise. An empty address makes no request.
struct WebSourceSettings {
    std::string forum_portal = "http://www.mcbbs.net";   // "/portal.php"
    std::string forum_front = "https://www.mcbbs.net";   // "/forum.php"
    std::string forum_root = "https://www.mcbbs.net/";   // put before relative links
    std::string forum_host = "www.mcbbs.net";            // a portal link holding it is absolute
    std::string forum_domain = "mcbbs.net";              // a front-page link holding it is absolute
    std::string news_service;                             // "/mcbbsNews/"
    std::string picture_a;                                // "/api/random.php" (sources 0 and 3)
    std::string picture_b;                                // "/random?return=json" (source 1)
    std::string picture_c;                                // "/api/pictures/random/?key=BingEverydayWallpaperPicture" (2)
    std::string picture_d;                                // "/api/api.php" (source 4)
    std::string picture_e;                                // "/acg/img.php" (source 5)
    int timeout_seconds = 15;                             // each request's connect, send and receive limit
};
extern WebSourceSettings web_source_settings;

// Collects every text between `left` and `right` into `out` (emptied first),
// each as prefix + text + suffix with the markers kept when asked; entries
// not shorter than max_length (when above 0) are left out. The next search
// begins right after the last left marker. Returns the number collected.
int32_t collect_between(const std::string& text, const std::string& left, const std::string& right,
                        std::vector<std::string>& out, bool ignore_case = false, int32_t max_length = 0,
                        const std::string& prefix = {}, const std::string& suffix = {}, bool keep_left = false,
                        bool keep_right = false, int64_t start = 0);

// JavaScript's encodeURI of a code page 936 text: every character outside
// A-Z a-z 0-9 ; , / ? : @ & = + $ - _ . ! ~ * ' ( ) # as UTF-8 %XX escapes.
std::string encode_uri(const std::string& text);

// The parts of the two pages the slide methods read, for tests and reuse.
int32_t portal_slides_from_page(const std::string& page, std::vector<SlideItem>& slides);
int32_t front_page_slides_from_page(const std::string& page, std::vector<SlideItem>& slides);
// -1 when the text is not a JSON array.
int32_t news_from_text(const std::string& text, std::vector<NewsItem>& news);

}  // namespace launch
