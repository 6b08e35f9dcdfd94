// Text is drawn even when the face asked for is not installed (a prefix
// without the Chinese face, say): the system's GUI face stands in for it.
// These tests run twice: in the project's prefix, and through
// tests/kit/bare-prefix-run in one without the faces the project's prefix is
// given (no Tahoma, no mapping of the Chinese faces), where a stand-in
// chosen by name alone finds nothing to draw with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/detail/painter.h"
#include "kit/detail/text_layout.h"

namespace {

using kit::detail::Painter;
using kit::detail::Surface;
using kit::detail::TextStyle;

// Pixels the text left on a transparent 200 x 40 surface.
int inked(const std::wstring& face, const std::wstring& text, bool bold) {
    Surface surface;
    if (!surface.create(200, 40)) return -1;
    {
        Painter painter(surface);
        TextStyle style;
        style.face = face;
        style.bold = bold;
        style.size_pt = 14;
        painter.draw_text(text, {0, 0, 200, 40}, style, 0xFFFFFFFFu);
    }
    int count = 0;
    for (int i = 0; i < 200 * 40; ++i)
        if ((surface.pixels()[i] >> 24) > 64) ++count;
    return count;
}

}  // namespace

TEST(MissingFace, TextIsDrawnWithTheSystemFaceInstead) {
    ASSERT_TRUE(kit::detail::ensure_gdiplus());
    struct Case {
        const wchar_t* face;
        const wchar_t* text;
        bool bold;
    } cases[] = {
        {L"Tavro No Such Face", L"Tavro", false},
        {L"Tavro No Such Face", L"Tavro", true},
        {L"Tavro No Such Face 2", L"Launcher 1.20", false},
        {L"", L"Tavro", false},
        // The launcher's own face: mapped in the project's prefix, missing
        // in the bare one, where the title "Tavro" used to vanish.
        {L"微软雅黑", L"Tavro", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face, c.face + wcslen(c.face)));
        EXPECT_GT(inked(c.face, c.text, c.bold), 40);
    }
}

// The stand-in is the face the system's own windows use for their text:
// the same text measures as it does under that face's name.
TEST(MissingFace, TheStandInIsTheSystemsGuiFace) {
    ASSERT_TRUE(kit::detail::ensure_gdiplus());
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    TextStyle missing, gui;
    missing.face = L"Tavro No Such Face";
    gui.face = metrics.lfMessageFont.lfFaceName;
    ASSERT_FALSE(gui.face.empty());
    for (const wchar_t* text : {L"Tavro Launcher", L"WWWWiiii 1.20.1"}) {
        float wm = kit::detail::text_width(text, missing), wg = kit::detail::text_width(text, gui);
        EXPECT_GT(wg, 40.0f);
        EXPECT_FLOAT_EQ(wm, wg) << "the GUI face is " << std::string(gui.face.begin(), gui.face.end());
    }
}
