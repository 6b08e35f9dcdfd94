// The skin download against the loopback skin services of tests/mock/routes/skins.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/http_mock.h"
#include "common/peak_memory.h"
#include "imaging/skin_image_tools.h"
#include "imaging/skin_settings.h"
#include "imaging/support/image_test_util.h"

using namespace imaging;

namespace {

class SkinDownload : public mock::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        saved_ = skin_service_settings;
        root_ = "/skins-mock/" + tok;
        skin_service_settings.official_session_root = mock::http_url(root_ + "/official");
        skin_service_settings.passport_root = mock::http_url(root_ + "/passport");
        skin_service_settings.public_site_root = mock::http_url(root_ + "/public");
        skin_service_settings.skin_lookup_page = mock::http_url(root_ + "/lookup/process.php");
    }
    void TearDown() override { skin_service_settings = saved_; }

    // The skin the mock serves: pixel (x, y) is (x, y, 7).
    static void expect_skin(const Bytes& bytes, int height) {
        imgtest::Decoded d;
        ASSERT_TRUE(imgtest::decode(bytes, d));
        EXPECT_EQ(d.width, 64);
        EXPECT_EQ(d.height, height);
        EXPECT_EQ(d.at(10, 20), imgtest::argb(10, 20, 7));
    }
    std::vector<std::string> request_lines() {
        std::vector<std::string> lines;
        for (const auto& r : mock::record(tok)) lines.push_back(r.request_line);
        return lines;
    }

    SkinServiceSettings saved_;
    std::string root_;
    SkinImageTools tools_;
};

}  // namespace

TEST_F(SkinDownload, OfficialProfileLeadsToTheSkin) {
    expect_skin(tools_.download_skin(SKIN_SOURCE_OFFICIAL, "Steve", "skin64"), 64);
    auto lines = request_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GET " + root_ + "/official/session/minecraft/profile/skin64 HTTP/1.1");
    EXPECT_EQ(lines[1], "GET " + root_ + "/png/skin64 HTTP/1.1");
}

TEST_F(SkinDownload, PassportProfileUnderTheServerId) {
    expect_skin(tools_.download_skin(SKIN_SOURCE_PASSPORT, "Alex", "skin32", "server-1"), 32);
    auto lines = request_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "GET " + root_ + "/passport/server-1/sessionserver/session/minecraft/profile/skin32 HTTP/1.1");
}

TEST_F(SkinDownload, SkinSiteHashAndPublicSiteId) {
    std::string site = mock::http_url(root_ + "/site");
    expect_skin(tools_.download_skin(SKIN_SOURCE_SKIN_SITE, "skin64", "", "", site), 64);
    expect_skin(tools_.download_skin(SKIN_SOURCE_PUBLIC_SITE, "skin32"), 32);
    auto lines = request_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "GET " + root_ + "/site/skin64.json HTTP/1.1");
    EXPECT_EQ(lines[1], "GET " + root_ + "/site/textures/skin64 HTTP/1.1");
    EXPECT_EQ(lines[2], "GET " + root_ + "/public/MinecraftSkins/skin32.png HTTP/1.1");
    EXPECT_EQ(lines[3], "GET " + root_ + "/public/skins/skin32.png HTTP/1.1");
}

// The site's profile is JSON: its default skin is found however the
// server spaces it.
TEST_F(SkinDownload, ASkinSiteProfileIsReadAsJsonWhateverItsSpacing) {
    std::string site = mock::http_url(root_ + "/site");
    expect_skin(tools_.download_skin(SKIN_SOURCE_SKIN_SITE, "compact", "", "", site), 64);
}

TEST_F(SkinDownload, RepliesThatAreNoSkinGiveNothing) {
    std::string site = mock::http_url(root_ + "/site");
    struct Case {
        SkinSource source;
        const char* name;
        const char* uuid;
    } cases[] = {
        {SKIN_SOURCE_OFFICIAL, "", "notpng"},      // not a PNG
        {SKIN_SOURCE_OFFICIAL, "", "huge"},        // a PNG over the size cap
        {SKIN_SOURCE_OFFICIAL, "", "wrongsize"},   // 64 x 48 is no skin
        {SKIN_SOURCE_OFFICIAL, "", "noprops"},     // a profile without properties
        // A value or an address that is no text names no skin, though the
        // script engine read an array of one text as that text.
        {SKIN_SOURCE_OFFICIAL, "", "valuearray"},
        {SKIN_SOURCE_OFFICIAL, "", "urlarray"},
        {SKIN_SOURCE_OFFICIAL, "", "valuenumber"},
        {SKIN_SOURCE_PASSPORT, "", "urlnumber"},
        {SKIN_SOURCE_PASSPORT, "", "notpng"},
        // A value or an address named twice says two things: the engine
        // took the last, another reader the first.
        {SKIN_SOURCE_OFFICIAL, "", "valuetwice"},
        {SKIN_SOURCE_PASSPORT, "", "urltwice"},
        {SKIN_SOURCE_SKIN_SITE, "defaulttwice", ""},
        {SKIN_SOURCE_SKIN_SITE, "defaultnumber", ""},
        {SKIN_SOURCE_SKIN_SITE, "notpng", ""},
        {SKIN_SOURCE_PUBLIC_SITE, "longid", ""},   // a first reply of 15 bytes or more
        {SKIN_SOURCE_PUBLIC_SITE, "noid", ""},     // an empty first reply
        {SKIN_SOURCE_PUBLIC_SITE, "huge", ""},
        {static_cast<SkinSource>(9), "skin64", "skin64"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(tools_.download_skin(c.source, c.name, c.uuid, "s", site).empty()) << c.name << c.uuid;
    // A high-resolution skin is a whole multiple of 64 x 64: kept.
    Bytes hd = tools_.download_skin(SKIN_SOURCE_OFFICIAL, "", "hd");
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(hd, d));
    EXPECT_EQ(d.width, 128);
}

TEST_F(SkinDownload, SkinSiteWithoutTheMarkerAsksForTheTexturesRoot) {
    std::string site = mock::http_url(root_ + "/site");
    EXPECT_TRUE(tools_.download_skin(SKIN_SOURCE_SKIN_SITE, "nomarker", "", "", site).empty());
    auto lines = request_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "GET " + root_ + "/site/textures/ HTTP/1.1");
}

TEST_F(SkinDownload, HostileNamesStayInsideTheirPathStep) {
    std::string site = mock::http_url(root_ + "/site");
    tools_.download_skin(SKIN_SOURCE_SKIN_SITE, "../../etc/x?y=1#z", "", "", site);
    tools_.download_skin(SKIN_SOURCE_PUBLIC_SITE, "a b/\xD6\xD0");
    tools_.download_skin(SKIN_SOURCE_OFFICIAL, "", "../../x");
    auto lines = request_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "GET " + root_ + "/site/..%2F..%2Fetc%2Fx%3Fy%3D1%23z.json HTTP/1.1");
    // The site names the texture after the name as it arrived; the hash is
    // escaped again on its way out.
    EXPECT_EQ(lines[1], "GET " + root_ + "/site/textures/..%252F..%252Fetc%252Fx%253Fy%253D1%2523z HTTP/1.1");
    EXPECT_EQ(lines[2], "GET " + root_ + "/public/MinecraftSkins/a%20b%2F%E4%B8%AD.png HTTP/1.1");
    EXPECT_EQ(lines[3], "GET " + root_ + "/official/session/minecraft/profile/..%2F..%2Fx HTTP/1.1");
}

TEST_F(SkinDownload, LookupReadsTheSkinAddress) {
    EXPECT_EQ(tools_.lookup_skin_url_by_id("42", 1), "http://skins.example/zb/42.png");
    EXPECT_EQ(tools_.lookup_skin_url_by_id("7", 2), "http://skins.example/skinme/7.png");
}

// Profiles, a skin site's player file and the public site's id are read
// only up to their kinds' caps (64 KiB, 64 KiB, 63 bytes): 100 MB replies
// give no skin and raise the peak working set by less than 48 MB. They
// were read whole before being dropped.
TEST_F(SkinDownload, OversizedRepliesAreReadOnlyUpToTheirCaps) {
    const std::string huge = "/capped/" + tok + "/profile/chunked/" + std::to_string(100 << 20);
    skin_service_settings.official_session_root = mock::http_url(huge);
    skin_service_settings.public_site_root = mock::http_url(huge);
    const struct {
        const char* what;
        SkinSource source;
    } cases[] = {
        {"profile", SKIN_SOURCE_OFFICIAL},
        {"skin site", SKIN_SOURCE_SKIN_SITE},
        {"public site id", SKIN_SOURCE_PUBLIC_SITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::PeakRise rise;
        EXPECT_TRUE(tools_.download_skin(c.source, "Steve", "0", "", mock::http_url(huge)).empty());
        const double megabytes = rise.megabytes();
        std::printf("skins, %s of 100 MB: peak +%.1f MB\n", c.what, megabytes);
        EXPECT_LT(megabytes, 48);
    }
}

TEST(SkinHelpers, Base64Groups) {
    struct Case {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TW Fu\r\nTWE=", "ManMa"},
        {"", ""},
        {"TWFuTQ", "ManM"},
        // A group that ends early before the last still yields three bytes,
        // the unread positions keeping the values of the group before.
        {"TWFu*WFuTQ==", Bytes("Man") + Bytes("\x4D\x61\x6E", 3) + "M"},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
    EXPECT_EQ(base64_decode("TQAA"), Bytes("M\0\0", 3));
    EXPECT_EQ(base64_decode("TQAA", true), "M");
}

TEST(SkinHelpers, SkinPngCheckAndHeadFileNames) {
    auto png = [](int w, int h) { return imgtest::make_image(w, h, [](int, int) { return 0u; }); };
    EXPECT_TRUE(is_skin_png(png(64, 32)));
    EXPECT_TRUE(is_skin_png(png(64, 64)));
    EXPECT_TRUE(is_skin_png(png(128, 64)));
    EXPECT_FALSE(is_skin_png(png(64, 48)));
    EXPECT_FALSE(is_skin_png(png(32, 32)));
    EXPECT_FALSE(is_skin_png(imgtest::make_image(64, 64, [](int, int) { return 0u; }, imaging::ImageFormatBMP)));

    EXPECT_EQ(head_image_file_name("Steve_01"), "Steve_01.png");
    for (const char* hostile : {"..\\..\\boot", "../x", "C:evil", "a b", "sixteen_chars_xx_more", ""}) {
        std::string name = head_image_file_name(hostile);
        EXPECT_EQ(name.size(), 21u) << hostile;
        EXPECT_EQ(name[0], '~');
        EXPECT_EQ(name.find_first_of("\\/:."), name.size() - 4) << name;
    }
    EXPECT_NE(head_image_file_name("../x"), head_image_file_name("../y"));
}
