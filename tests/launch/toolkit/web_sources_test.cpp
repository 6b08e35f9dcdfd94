// The forum slideshows, the news list and the random pictures against the
// loopback mock (tests/mock/routes/websources.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/http_mock.h"
#include "common/peak_memory.h"
#include "core/script/regex_matcher.h"
#include "core/script/script_engine.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/web_sources.h"

using launch::LauncherToolkit;
using launch::NewsItem;
using launch::SlideItem;

namespace {

// The settings are global, so each test saves them in SetUp and restores them in TearDown after
// rewriting them.
class WebSources : public mock::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        saved_ = launch::web_source_settings;
    }
    void TearDown() override { launch::web_source_settings = saved_; }
    // Every address of the settings on the mock, answering as `variant`.
    void serve(const std::string& variant) {
        // Every source points at one mock path for the chosen variant. forum_root is fixed so that
        // joined links can be predicted.
        auto& s = launch::web_source_settings;
        const std::string base = mock::http_url("/ws/" + tok + "/" + variant);
        s.forum_portal = s.forum_front = s.news_service = base;
        s.picture_a = s.picture_b = s.picture_c = s.picture_d = s.picture_e = base;
        s.forum_root = "https://www.mcbbs.net/";
        s.timeout_seconds = 10;
    }
    launch::WebSourceSettings saved_;
    LauncherToolkit tk_;
};

// A relative link gets forum_root in front. An absolute link is kept, and an "&amp;" entity stays
// as written. Pictures are never joined, so "/static/3.jpg" stays relative. The "old" entry is
// replaced, not kept.
TEST_F(WebSources, PortalSlidesGetTheForumRootBeforeRelativeLinks) {
    serve("good");
    std::vector<SlideItem> slides{{"old", "old", "old"}};
    ASSERT_EQ(tk_.fetch_portal_slides(slides), 3);
    ASSERT_EQ(slides.size(), 3u);
    EXPECT_EQ(slides[0].link, "https://www.mcbbs.net/thread-1-1-1.html");
    EXPECT_EQ(slides[0].title, "第一张");
    EXPECT_EQ(slides[0].picture, "https://attachment.example/1.jpg");
    EXPECT_EQ(slides[1].link, "https://www.mcbbs.net/thread-2-1-1.html");  // already absolute
    EXPECT_EQ(slides[2].link, "https://www.mcbbs.net/forum.php?mod=viewthread&amp;tid=3");
    EXPECT_EQ(slides[2].picture, "/static/3.jpg");
    EXPECT_EQ(only_request().method(), "GET");
}

// A page without the slideshow, an unreadable or oversized reply, an error status and an
// unreachable port all return 0 and leave the caller's list as it was.
TEST_F(WebSources, PortalPagesWithoutTheSlideshowLeaveTheListAlone) {
    for (const char* variant : {"nomarker", "garbage", "huge", "error"}) {
        SCOPED_TRACE(variant);
        serve(variant);
        std::vector<SlideItem> slides{{"kept", "kept", "kept"}};
        EXPECT_EQ(tk_.fetch_portal_slides(slides), 0);
        ASSERT_EQ(slides.size(), 1u);
        EXPECT_EQ(slides[0].link, "kept");
    }
    launch::web_source_settings.forum_portal = "http://127.0.0.1:" + std::to_string(mock::dead_port());
    std::vector<SlideItem> slides;
    EXPECT_EQ(tk_.fetch_portal_slides(slides), 0);
}

// A slide may have an extra link with no picture or title, and both then stay empty. Unlike the
// portal, a page without the marker clears the caller's list.
TEST_F(WebSources, FrontPageSlidesKeepEmptyTextsForExtraLinks) {
    for (const char* variant : {"good", "heightonly"}) {
        SCOPED_TRACE(variant);
        serve(variant);
        std::vector<SlideItem> slides;
        ASSERT_EQ(tk_.fetch_front_page_slides(slides), 3);
        EXPECT_EQ(slides[0].link, "https://www.mcbbs.net/thread-9-1-1.html");
        EXPECT_EQ(slides[0].picture, "https://p.example/1.jpg");
        EXPECT_EQ(slides[0].title, "标题一");
        EXPECT_EQ(slides[1].link, "https://www.mcbbs.net/thread-8.html");
        EXPECT_EQ(slides[1].picture, "https://p.example/2.jpg");
        EXPECT_EQ(slides[2].link, "https://www.mcbbs.net/forum-3.html");
        EXPECT_EQ(slides[2].picture, "");
        EXPECT_EQ(slides[2].title, "");
    }
    serve("nomarker");
    std::vector<SlideItem> slides{{"x", "x", "x"}};
    EXPECT_EQ(tk_.fetch_front_page_slides(slides), 0);
    EXPECT_TRUE(slides.empty());
}

// Success returns the count of items. A reply that is HTML, a single object or empty returns -1
// and leaves the list untouched. The "many" reply gives 1000 items, numbered from 0 to 999.
TEST_F(WebSources, NewsListAndRepliesThatAreNotOne) {
    serve("good");
    std::vector<NewsItem> news;
    ASSERT_EQ(tk_.fetch_news(news), 2);
    EXPECT_EQ(news[0].title, "新闻一");
    EXPECT_EQ(news[0].classify, "公告");
    EXPECT_EQ(news[0].time, "2020-1-1");
    EXPECT_EQ(news[0].link, "https://news.example/1");
    EXPECT_EQ(news[1].title, "two");
    EXPECT_EQ(news[1].classify, "");  // missing fields are empty
    EXPECT_EQ(news[1].link, "https://news.example/2");
    for (const char* variant : {"html", "object", "empty"}) {
        SCOPED_TRACE(variant);
        serve(variant);
        std::vector<NewsItem> kept{{"k", "k", "k", "k"}};
        EXPECT_EQ(tk_.fetch_news(kept), -1);
        EXPECT_EQ(kept.size(), 1u);
    }
    serve("many");
    EXPECT_EQ(tk_.fetch_news(news), 1000);
    EXPECT_EQ(news.back().title, "999");
}

// The news list is read only up to a page's cap: a reply past it, in any
// form, is no list, and no more of it is read (the peak working set rises
// by less than the cap plus 48 MB). 100 MB of news once took the launcher
// to 531 MB before it was dropped.
TEST_F(WebSources, TheNewsIsReadOnlyUpToAPagesCap) {
    // Exactly cap bytes, sent with a length header or chunked, is read as one entry. One byte more
    // is refused, and so is 100 MB whether chunked or gzipped.
    const size_t cap = launch::kMostWebPageBytes;
    const struct {
        const char* shape;
        size_t bytes;
        int32_t entries;
    } cases[] = {
        {"length", cap, 1},          {"chunked", cap, 1},
        {"length", cap + 1, -1},     {"chunked", cap + 1, -1},
        {"chunked", size_t{100} << 20, -1}, {"gzip", size_t{100} << 20, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.bytes));
        launch::web_source_settings.news_service =
            mock::http_url("/capped/" + tok + "/news/" + c.shape + "/" + std::to_string(c.bytes));
        launch::web_source_settings.timeout_seconds = 30;
        std::vector<NewsItem> news;
        // The rise is measured from here to the reading just after the fetch.
        testenv::PeakRise rise;
        EXPECT_EQ(tk_.fetch_news(news), c.entries);
        const double megabytes = rise.megabytes();
        std::printf("news %s %zu: peak +%.1f MB\n", c.shape, c.bytes, megabytes);
        // The bound is the cap in megabytes plus 48.
        EXPECT_LT(megabytes, static_cast<double>(cap) / (1 << 20) + 48);
    }
}

// Each of sources 0 to 5 makes two requests: its own address, then the address from the reply's
// location header. That gives 12 in all, with even indexes as source requests and odd ones as the
// follow-ups.
TEST_F(WebSources, RandomWallpaperFollowsTheLocationOnce) {
    serve("good");
    for (int source = 0; source <= 5; ++source) {
        SCOPED_TRACE(source);
        const std::string picture = tk_.fetch_random_wallpaper(source);
        EXPECT_EQ(picture.rfind("PICTURE:", 0), 0u) << picture;
        EXPECT_NE(picture.find(".jpg"), std::string::npos);
    }
    const auto requests = mock::record(tok);
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_NE(requests[0].request_line.find("/api/random.php"), std::string::npos);
    EXPECT_NE(requests[2].request_line.find("/random?return=json"), std::string::npos);
    EXPECT_NE(requests[4].request_line.find("/api/pictures/random/?key=BingEverydayWallpaperPicture"),
              std::string::npos);
    // The address from the header is requested with its blank encoded.
    EXPECT_NE(requests[1].request_line.find("/pic/wall%20paper%20api_random.php.jpg"), std::string::npos)
        << requests[1].request_line;
    // Sources outside 0 to 5 return empty without a request, so the record stays at 12.
    EXPECT_EQ(tk_.fetch_random_wallpaper(6), "");
    EXPECT_EQ(tk_.fetch_random_wallpaper(-1), "");
    EXPECT_EQ(mock::record(tok).size(), 12u);  // no request for another source
}

TEST_F(WebSources, RandomWallpaperWithoutAUsableLocationIsEmpty) {
    // No header, a relative address, a missing address or a non-HTTP scheme all give empty. So
    // does an empty source address.
    for (const char* variant : {"none", "relative", "missing", "badscheme"}) {
        SCOPED_TRACE(variant);
        serve(variant);
        EXPECT_EQ(tk_.fetch_random_wallpaper(1), "");
    }
    launch::web_source_settings.picture_b.clear();
    EXPECT_EQ(tk_.fetch_random_wallpaper(1), "");
}

// The portal's slideshow block as the forum writes it: one line.
const char kPortalStart[] =
    "<div id=\"slideshow_3\" class=\"slideshow\" style=\"overflow: hidden;\"><div class=\"slideshow_item\">";
// The closing tags of the slideshow block as the forum writes them.
const char kPortalEnd[] = "</div></div></div></div></div></div></div>";
// The slide pattern the portal was always read with, as a regular expression.
const char kSlidePattern[] =
    "<div class=#引号image#引号><a href=#引号(.*?)#引号  title=#引号(.*?)#引号  target=#引号_blank#引号><img "
    "src=#引号(.*?)#引号 alt=#引号";

// Builds one slide followed by the start of the next item. alt is the text between the picture and
// the repeated title, and the default completes the pattern's closing quote and alt attribute.
std::string slide(const std::string& link, const std::string& title, const std::string& picture,
                  const std::string& alt = "\" alt=\"") {
    return "<div class=\"image\"><a href=\"" + link + "\"  title=\"" + title + "\"  target=\"_blank\"><img src=\"" +
           picture + alt + title + "\" /></a></div></div><div class=\"slideshow_item\">";
}

// With forum_root "R/" joined links are easy to see. A link containing forum_host "abs.example" is
// left as it is.
class PortalSlides : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = launch::web_source_settings;
        launch::web_source_settings.forum_root = "R/";
        launch::web_source_settings.forum_host = "abs.example";
    }
    void TearDown() override { launch::web_source_settings = saved_; }
    launch::WebSourceSettings saved_;
};

// A page of slides that each almost match (no quote before alt): the
// pattern's lazy groups could try every pairing of their markers, which
// took minutes on 15 KB. Read in one pass, it finds nothing; after a line
// break the real slides are found.
TEST_F(PortalSlides, ANearMatchingPageIsReadInOnePass) {
    // Near-matches are added until the block reaches 15000 bytes.
    std::string near;
    for (int i = 0; near.size() < 15000; ++i)
        near += slide("thread-" + std::to_string(i) + ".html", "t" + std::to_string(i), "/p.jpg", "\" alt =\"");
    std::vector<SlideItem> slides{{"kept", "kept", "kept"}};
    EXPECT_EQ(launch::portal_slides_from_page(kPortalStart + near + kPortalEnd, slides), 0);
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(slides[0].link, "kept");

    const std::string good = slide("a.html", "甲", "/1.jpg") + slide("https://abs.example/b", "B", "/2.jpg");
    // Once a line break separates the good slides, they are found: "a.html" becomes "R/a.html",
    // and the absolute link is unchanged.
    ASSERT_EQ(launch::portal_slides_from_page(kPortalStart + near + "\n" + good + kPortalEnd, slides), 2);
    EXPECT_EQ(slides[0].link, "R/a.html");
    EXPECT_EQ(slides[0].title, "甲");
    EXPECT_EQ(slides[0].picture, "/1.jpg");
    EXPECT_EQ(slides[1].link, "https://abs.example/b");
    EXPECT_EQ(slides[1].title, "B");
    EXPECT_EQ(slides[1].picture, "/2.jpg");
}

// On small pages of every shape (markers in any case and order, line
// breaks, Chinese text) the one-pass reading finds exactly what the
// regular expression finds.
TEST_F(PortalSlides, FindsWhatTheRegularExpressionFinds) {
    // The pieces mix upper-case and lower-case markers, lone quotes, a Chinese character, CR, LF
    // and blanks, so random joins cover the shapes that matter.
    const char* const pieces[] = {"<div class=\"image\"><a href=\"", "<DIV Class=\"IMAGE\"><A HREF=\"",
                                  "\"  title=\"", "\"  TITLE=\"", "\"  target=\"_blank\"><img src=\"",
                                  "\" alt=\"", "\" ALT=\"", "\"", "x", "测", "\n", "\r", " "};
    // A linear congruential generator with a fixed seed, so every run builds the same 300 pages.
    // Shifting by 8 drops the weakest low bits.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int matched = 0;
    for (int round = 0; round < 300; ++round) {
        std::string block;
        const int n = 4 + static_cast<int>(next() % 14);
        for (int i = 0; i < n; ++i) block += pieces[next() % (sizeof pieces / sizeof *pieces)];
        // Most rounds hold a whole slide somewhere, so matches are common.
        if (round % 3 != 0) block.insert(next() % (block.size() + 1), slide("l", "t", "p"));
        SCOPED_TRACE(block);
        json::RegexMatcher regex;
        ASSERT_TRUE(regex.execute(kSlidePattern, block, false, false, true, true));
        std::vector<SlideItem> slides;
        const int found = launch::portal_slides_from_page(kPortalStart + block + kPortalEnd, slides);
        ASSERT_EQ(found, regex.match_count());
        for (int i = 1; i <= found; ++i) {
            const SlideItem& s = slides[static_cast<size_t>(i - 1)];
            const std::string link = regex.submatch_text(i, 1);
            // The expected link is joined to "R/" unless it contains the forum host, matching the
            // fixture's rule.
            EXPECT_EQ(s.link, link.find("abs.example") == std::string::npos ? "R/" + link : link);
            EXPECT_EQ(s.title, regex.submatch_text(i, 2));
            EXPECT_EQ(s.picture, regex.submatch_text(i, 3));
        }
        matched += found;
    }
    // More than 100 matches shows that the comparison was not made on pages with nothing in them.
    EXPECT_GT(matched, 100) << "the pages should hold many matches";
}

// A field of a news item that is no text is no text on the page: never
// "3" or "[object Object]" as the script engine would have read it.
TEST(NewsFromText, FieldsThatAreNoTextShowNothing) {
    std::vector<NewsItem> news;
    ASSERT_EQ(launch::news_from_text("[{\"title\":3,\"classify\":{},\"time\":[\"2020\"],\"link\":true},"
                                     "{\"title\":\"t\",\"link\":\"https://news.example/2\"}]",
                                     news),
              2);
    EXPECT_EQ(news[0].title, "");
    EXPECT_EQ(news[0].classify, "");
    EXPECT_EQ(news[0].time, "");
    EXPECT_EQ(news[0].link, "");
    EXPECT_EQ(news[1].title, "t");
    EXPECT_EQ(news[1].link, "https://news.example/2");
}

TEST(CollectBetween, StartsEachSearchAfterTheLastLeftMarker) {
    std::vector<std::string> out{"old"};
    // Matching is case-sensitive here, so "<A>3</A>" is skipped. The result replaces the "old"
    // entry.
    EXPECT_EQ(launch::collect_between("<a>1</a><a>22</a><A>3</A>", "<a>", "</a>", out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"1", "22"}));
    EXPECT_EQ(launch::collect_between("<a>1</a><a>22</a><A>3</A>", "<a>", "</a>", out, true, 2, "[", "]"), 0);
    // With the fourth argument true, "<A>3</A>" is found too, and the result is "1" and "3".
    EXPECT_EQ(launch::collect_between("<a>1</a><a>22</a><A>3</A>", "<a>", "</a>", out, true, 2), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"1", "3"}));
    // Each search starts after the last left marker, so "(1(2)y)" gives "(1(2)" and then "(2)",
    // with the markers kept.
    EXPECT_EQ(launch::collect_between("x(1(2)y)", "(", ")", out, false, 0, "", "", true, true), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"(1(2)", "(2)"}));
    // Searching from offset 5, the second '[' in "a[1]b[2]", skips "[1]" and finds only "2".
    EXPECT_EQ(launch::collect_between("a[1]b[2]", "[", "]", out, false, 0, "", "", false, false, 5), 1);
    EXPECT_EQ(out, std::vector<std::string>{"2"});
    // Without markers the list is cleared and the count is 0.
    EXPECT_EQ(launch::collect_between("no markers", "[", "]", out), 0);
    EXPECT_TRUE(out.empty());
}

// The texts cover non-ASCII, reserved characters, characters that must be escaped, control
// characters and the empty text. Each must encode exactly as the script engine's encodeURI does.
TEST(EncodeUri, MatchesTheScriptEnginesEncodeUri) {
    json::ScriptEngine engine;
    for (const char* text : {"http://h/a b/壁纸.jpg?x=1&y=é#top", "100%;,/?:@&=+$-_.!~*'()#", "[]{}|\\^`\"<>",
                             "\t\r\n", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(launch::encode_uri(text), engine.run("encodeURI", std::string(text)));
    }
}

}  // namespace
