// The message box's layout figures and width estimate.
#include <gtest/gtest.h>

#include "ui/message_box.h"

TEST(MessageBoxLayout, WidthEstimateWeights) {
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"abc", 24},       // 8.2 x 3, truncated
        {"MW", 31},        // 6 + 9 + 7 + 9
        {"中文", 28},      // 14 per character
        {"   ", 12},       // 4 per space
        {"", 0},
        {"，", 14},        // full-width punctuation: 7 per byte
        {"mw", 26},        // 5 + 5 extra on top of 8.2 x 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::estimate_text_width(c.text), c.width);
    }
}

TEST(MessageBoxLayout, RowsOfTheContent) {
    EXPECT_EQ(ui::message_box_rows("", 382), 3);
    EXPECT_EQ(ui::message_box_rows("one\r\ntwo", 382), 3);
    EXPECT_EQ(ui::message_box_rows("a\r\nb\r\nc\r\nd\r\ne", 382), 5);
    // A line far wider than the label counts two rows, never more.
    std::string wide(400, 'W');
    EXPECT_EQ(ui::message_box_rows(wide, 382), 3);
    EXPECT_EQ(ui::message_box_rows(wide + "\r\n" + wide + "\r\nx", 382), 5);
}
