// The forum's slideshows, the news list and random pictures.
//
// Pages come from outside: whatever they hold, a method answers with what it
// found (often nothing) and never waits longer than the request limits.
#include "launch/toolkit/web_sources.h"

#include "core/json/json_document.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/text.h"

namespace launch {

WebSourceSettings web_source_settings;

namespace {

// The news service lists a few dozen entries.
constexpr int32_t kNewsLimit = 1000;

const char kPortalBlockStart[] =
    "<div id=\"slideshow_3\" class=\"slideshow\" style=\"overflow: hidden;\"><div class=\"slideshow_item\">";
const char kPortalBlockEnd[] = "</div></div></div></div></div></div></div>";
// A portal slide is, letters in any case, within one line:
//   <div class="image"><a href="LINK"  title="TITLE"  target="_blank"><img src="PICTURE" alt="
const char16_t kSlideOpen[] = u"<div class=\"image\"><a href=\"";
const char16_t kSlideTitle[] = u"\"  title=\"";
const char16_t kSlidePicture[] = u"\"  target=\"_blank\"><img src=\"";
const char16_t kSlideEnd[] = u"\" alt=\"";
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
    o.max_body_bytes = kMostWebPageBytes;
    return util::web_request_wininet(base + path, o);
}

std::string fetch_page(const std::string& base, const char* path) {
    return util::utf8_bytes_to_gbk(fetch(base, path));
}

bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// The next place at or after a position where a marker starts (ASCII
// letters in any case), or where a line ends. Asked with positions that
// never go back, each finder passes over the text once: a page of slides
// that almost match costs one reading, not one per pairing of markers.
class NextMark {
public:
    NextMark(std::u16string_view text, std::u16string_view marker) : text_(text), marker_(marker) {}
    size_t at(size_t from) {
        if (known_ && (found_ == npos || found_ >= from)) return found_;
        known_ = true;
        found_ = npos;
        for (size_t i = from; i < text_.size(); ++i)
            if (marker_.empty() ? is_line_end(text_[i]) : starts_here(i)) {
                found_ = i;
                break;
            }
        return found_;
    }
    static constexpr size_t npos = std::u16string_view::npos;

private:
    static bool is_line_end(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }
    static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
    bool starts_here(size_t i) const {
        if (text_.size() - i < marker_.size()) return false;
        for (size_t k = 0; k < marker_.size(); ++k)
            if (lower(text_[i + k]) != marker_[k]) return false;
        return true;
    }
    std::u16string_view text_, marker_;
    size_t found_ = npos;
    bool known_ = false;
};

// The finders of one block: the four markers (lower case) and line ends.
struct PortalMarks {
    explicit PortalMarks(std::u16string_view text)
        : text(text), open(text, kSlideOpen), title(text, kSlideTitle), picture(text, kSlidePicture),
          end(text, kSlideEnd), line_end(text, u"") {}
    std::u16string_view text;
    NextMark open, title, picture, end, line_end;
};

// Every slide, left to right, as the lazy pattern
//   OPEN(.*?)TITLE(.*?)PICTURE(.*?)END   ('.' anything but a line end)
// matches them: each group ends at the first marker after it, because a
// later one would leave the rest of the slide less room on its line, and
// when the first fails, every later one fails too.
void portal_slide_parts(PortalMarks& m, std::vector<std::u16string_view> (&out)[3]) {
    const size_t npos = NextMark::npos;
    const size_t open_size = std::char_traits<char16_t>::length(kSlideOpen);
    const size_t parts[3] = {std::char_traits<char16_t>::length(kSlideTitle),
                             std::char_traits<char16_t>::length(kSlidePicture),
                             std::char_traits<char16_t>::length(kSlideEnd)};
    NextMark* closers[3] = {&m.title, &m.picture, &m.end};
    size_t from = 0;
    for (;;) {
        const size_t start = m.open.at(from);
        if (start == npos) return;
        const size_t line_end = m.line_end.at(start);
        const size_t limit = line_end == npos ? m.text.size() : line_end;
        size_t pos = start + open_size;
        std::u16string_view group[3];
        bool whole = pos <= limit;
        for (int g = 0; whole && g < 3; ++g) {
            const size_t close = closers[g]->at(pos);
            if (close == npos || close >= limit) {
                whole = false;
                break;
            }
            group[g] = m.text.substr(pos, close - pos);
            pos = close + parts[g];
        }
        if (!whole) {
            from = start + 1;
            continue;
        }
        for (int g = 0; g < 3; ++g) out[g].push_back(group[g]);
        // The next slide begins after this one, as a global match would.
        from = pos;
    }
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

std::string encode_uri(const std::string& text) { return util::percent_encode(text, ";,/?:@&=+$-_.!~*'()#"); }

int32_t portal_slides_from_page(const std::string& page, std::vector<SlideItem>& slides) {
    const std::string block = util::text_between(page, kPortalBlockStart, kPortalBlockEnd);
    if (block.empty()) return 0;
    // In UTF-16, as a regular expression would read it: a code page 936
    // trail byte can look like a letter of a marker.
    const std::u16string text = platform::gbk_to_u16(block);
    std::vector<std::u16string_view> found[3];
    PortalMarks marks(text);
    portal_slide_parts(marks, found);
    const size_t n = found[0].size();
    if (n == 0) return 0;
    slides.assign(n, SlideItem{});
    for (size_t i = 0; i < n; ++i) {
        SlideItem& s = slides[i];
        s.link = platform::u16_to_gbk(found[0][i]);
        if (!contains(s.link, web_source_settings.forum_host)) s.link = web_source_settings.forum_root + s.link;
        s.title = platform::u16_to_gbk(found[1][i]);
        s.picture = platform::u16_to_gbk(found[2][i]);
    }
    return static_cast<int32_t>(n);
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
    o.max_body_bytes = kMostWebPictureBytes;
    util::Bytes picture = util::web_request_wininet(target, o);
    if (status != 200) return {};
    return picture;
}

}  // namespace launch
