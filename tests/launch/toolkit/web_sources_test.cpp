// The forum slideshows, the news list and the random pictures against the
// loopback mock (tests/mock/routes/websources.py).
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "core/script/script_engine.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/web_sources.h"

using launch::LauncherToolkit;
using launch::NewsItem;
using launch::SlideItem;

namespace {

class WebSources : public mock::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        saved_ = launch::web_source_settings;
    }
    void TearDown() override { launch::web_source_settings = saved_; }
    // Every address of the settings on the mock, answering as `variant`.
    void serve(const std::string& variant) {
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
    EXPECT_EQ(tk_.fetch_random_wallpaper(6), "");
    EXPECT_EQ(tk_.fetch_random_wallpaper(-1), "");
    EXPECT_EQ(mock::record(tok).size(), 12u);  // no request for another source
}

TEST_F(WebSources, RandomWallpaperWithoutAUsableLocationIsEmpty) {
    for (const char* variant : {"none", "relative", "missing", "badscheme"}) {
        SCOPED_TRACE(variant);
        serve(variant);
        EXPECT_EQ(tk_.fetch_random_wallpaper(1), "");
    }
    launch::web_source_settings.picture_b.clear();
    EXPECT_EQ(tk_.fetch_random_wallpaper(1), "");
}

TEST(CollectBetween, StartsEachSearchAfterTheLastLeftMarker) {
    std::vector<std::string> out{"old"};
    EXPECT_EQ(launch::collect_between("<a>1</a><a>22</a><A>3</A>", "<a>", "</a>", out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"1", "22"}));
    EXPECT_EQ(launch::collect_between("<a>1</a><a>22</a><A>3</A>", "<a>", "</a>", out, true, 2, "[", "]"), 0);
    EXPECT_EQ(launch::collect_between("<a>1</a><a>22</a><A>3</A>", "<a>", "</a>", out, true, 2), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(launch::collect_between("x(1(2)y)", "(", ")", out, false, 0, "", "", true, true), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"(1(2)", "(2)"}));
    EXPECT_EQ(launch::collect_between("a[1]b[2]", "[", "]", out, false, 0, "", "", false, false, 5), 1);
    EXPECT_EQ(out, std::vector<std::string>{"2"});
    EXPECT_EQ(launch::collect_between("no markers", "[", "]", out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(EncodeUri, MatchesTheScriptEnginesEncodeUri) {
    json::ScriptEngine engine;
    for (const char* text : {"http://h/a b/壁纸.jpg?x=1&y=é#top", "100%;,/?:@&=+$-_.!~*'()#", "[]{}|\\^`\"<>",
                             "\t\r\n", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(launch::encode_uri(text), engine.run("encodeURI", std::string(text)));
    }
}

}  // namespace
