// The forum's slideshows, the news list and random pictures.
//
// Pages come from outside: whatever they hold, a method answers with what it
// found (often nothing) and never waits longer than the request limits.
#include "launch/toolkit/web_sources.h"

#include "core/json/json_document.h"
#include "core/script/regex_matcher.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/text.h"

namespace launch {

WebSourceSettings web_source_settings;

namespace {

// A page or news list is tens of kilobytes; a reply far larger is not one,
// and the regular expressions must not crawl through megabytes.
constexpr size_t kPageLimit = 4u << 20;
// The news service lists a few dozen entries.
constexpr int32_t kNewsLimit = 1000;

const char kPortalBlockStart[] =
    "<div id=\"slideshow_3\" class=\"slideshow\" style=\"overflow: hidden;\"><div class=\"slideshow_item\">";
const char kPortalBlockEnd[] = "</div></div></div></div></div></div></div>";
const char kPortalPattern[] =
    "<div class=#引号image#引号><a href=#引号(.*?)#引号  title=#引号(.*?)#引号  target=#引号_blank#引号><img "
    "src=#引号(.*?)#引号 alt=#引号";
const char kFrontBlockStart[] = "<div class=\"slideshow\">";
const char kFrontBlockEnd[] = "<script type=\"text/javascript\">\r\nrunslideshow();";

// GET with the settings' limits; "" for an empty base, a failure or a
// reply too large to be the page.
util::Bytes fetch(const std::string& base, const char* path, bool follow = true, std::string* headers = nullptr,
                  int* status = nullptr) {
    if (base.empty()) return {};
    util::WinInetOptions o;
    o.no_redirect = !follow;
    o.headers_out = headers;
    o.status_out = status;
    o.timeout_seconds = web_source_settings.timeout_seconds;
    util::Bytes body = util::web_request_wininet(base + path, o);
    if (body.size() > kPageLimit) return {};
    return body;
}

std::string fetch_page(const std::string& base, const char* path) {
    return util::utf8_bytes_to_gbk(fetch(base, path));
}

bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

int32_t collect_between(const std::string& text, const std::string& left, const std::string& right,
                        std::vector<std::string>& out, bool ignore_case, int32_t max_length, const std::string& prefix,
                        const std::string& suffix, bool keep_left, bool keep_right, int64_t start) {
    out.clear();
    if (left.empty() || right.empty()) return 0;
    int64_t pos = start > 0 ? start : 1;
    for (;;) {
        const int64_t l = util::find_text(text, left, pos, ignore_case);
        if (l < 0) break;
        pos = l + static_cast<int64_t>(left.size());
        const int64_t r = util::find_text(text, right, pos, ignore_case);
        if (r < 0) break;
        std::string entry = prefix;
        if (keep_left) entry += left;
        entry += text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(r - pos));
        if (keep_right) entry += right;
        entry += suffix;
        if (max_length <= 0 || static_cast<int64_t>(entry.size()) < max_length) out.push_back(std::move(entry));
        util::pump_messages();
    }
    return static_cast<int32_t>(out.size());
}

std::string encode_uri(const std::string& text) {
    static const char kKeep[] = ";,/?:@&=+$-_.!~*'()#";
    static const char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = util::gbk_to_utf8(text);
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           (c != 0 && std::char_traits<char>::find(kKeep, sizeof kKeep - 1, static_cast<char>(c)));
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int32_t portal_slides_from_page(const std::string& page, std::vector<SlideItem>& slides) {
    const std::string block = util::text_between(page, kPortalBlockStart, kPortalBlockEnd);
    if (block.empty()) return 0;
    json::RegexMatcher matcher;
    if (!matcher.execute(kPortalPattern, block, false, false, true, true)) return 0;
    const int n = matcher.match_count();
    if (n <= 0) return 0;
    slides.assign(static_cast<size_t>(n), SlideItem{});
    for (int i = 1; i <= n; ++i) {
        SlideItem& s = slides[static_cast<size_t>(i - 1)];
        s.link = matcher.submatch_text(i, 1);
        if (!contains(s.link, web_source_settings.forum_host)) s.link = web_source_settings.forum_root + s.link;
        s.title = matcher.submatch_text(i, 2);
        s.picture = matcher.submatch_text(i, 3);
    }
    return n;
}

int32_t front_page_slides_from_page(const std::string& page, std::vector<SlideItem>& slides) {
    std::string block = util::text_between(page, kFrontBlockStart, kFrontBlockEnd);
    const int64_t last = util::find_text_reverse(block, "</div>", -1, true);
    block = last > 9 ? block.substr(0, static_cast<size_t>(last - 9)) : std::string();

    std::vector<std::string> links, pictures, titles;
    collect_between(block, "<a href=\"", "\" target=\"", links);
    if (collect_between(block, "<img src=\"", "\" width=\"", pictures) == 0)
        collect_between(block, "<img src=\"", "\" height=\"", pictures);
    collect_between(block, "<span class=\"title\">", "</span>", titles);

    slides.assign(links.size(), SlideItem{});
    for (size_t i = 0; i < links.size(); ++i) {
        SlideItem& s = slides[i];
        s.link = contains(links[i], web_source_settings.forum_domain) ? links[i] : web_source_settings.forum_root + links[i];
        if (i < pictures.size()) s.picture = pictures[i];
        if (i < titles.size()) s.title = titles[i];
    }
    return static_cast<int32_t>(links.size());
}

int32_t news_from_text(const std::string& text, std::vector<NewsItem>& news) {
    json::JsonDocument doc;
    if (util::trim_text(text).empty() || !doc.reset(text) || doc.type_at() != json::JSON_ARRAY) return -1;
    const int32_t n = std::min(doc.count_at(), kNewsLimit);
    news.assign(static_cast<size_t>(n), NewsItem{});
    for (int32_t i = 0; i < n; ++i) {
        const json::JsonDocument entry = doc.item_at({}, i);
        NewsItem& item = news[static_cast<size_t>(i)];
        item.title = entry.get_string("title");
        item.classify = entry.get_string("classify");
        item.time = entry.get_string("time");
        item.link = entry.get_string("link");
    }
    return n;
}

int32_t LauncherToolkit::fetch_portal_slides(std::vector<SlideItem>& slides) const {
    return portal_slides_from_page(fetch_page(web_source_settings.forum_portal, "/portal.php"), slides);
}

int32_t LauncherToolkit::fetch_front_page_slides(std::vector<SlideItem>& slides) const {
    return front_page_slides_from_page(fetch_page(web_source_settings.forum_front, "/forum.php"), slides);
}

int32_t LauncherToolkit::fetch_news(std::vector<NewsItem>& news) const {
    return news_from_text(fetch_page(web_source_settings.news_service, "/mcbbsNews/"), news);
}

std::string LauncherToolkit::fetch_random_wallpaper(int32_t source) const {
    const WebSourceSettings& s = web_source_settings;
    std::string base;
    const char* path = nullptr;
    switch (source) {
        case 0:
        case 3: base = s.picture_a, path = "/api/random.php"; break;
        case 1: base = s.picture_b, path = "/random?return=json"; break;
        case 2: base = s.picture_c, path = "/api/pictures/random/?key=BingEverydayWallpaperPicture"; break;
        case 4: base = s.picture_d, path = "/api/api.php"; break;
        case 5: base = s.picture_e, path = "/acg/img.php"; break;
        default: return {};
    }
    std::string headers;
    fetch(base, path, false, &headers);
    const std::string location = util::text_between(headers, "Location: ", "\r\n");
    if (location.empty()) return {};
    const std::string target = encode_uri(util::utf8_bytes_to_gbk(location));
    // Only a picture that arrived whole with a success status is one; an
    // error page is not handed on as picture bytes.
    int status = 0;
    util::WinInetOptions o;
    o.status_out = &status;
    o.timeout_seconds = s.timeout_seconds;
    util::Bytes picture = util::web_request_wininet(target, o);
    if (status != 200) return {};
    return picture;
}

}  // namespace launch
