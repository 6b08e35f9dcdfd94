// An edit box whose text was set before its window exists (a settings page
// box filled from Tavro.ini) keeps the whole text when the window is made,
// however long: the settings are saved from what the box holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kit/controls.h"
#include "kit/form.h"
#include "kit_test_form.h"

namespace {

TEST(EditBox, ALongTextSetBeforeTheWindowIsMadeIsKeptWhole) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "long"));
    for (size_t size : {size_t{100}, size_t{100000}, size_t{4000000}}) {
        SCOPED_TRACE(size);
        auto& edit = form.add<kit::EditBox>("edit" + std::to_string(size), {10, 10, 300, 36});
        const std::string text = "-Dlong=" + std::string(size, 'x');
        edit.set_text(text);
        HWND window = edit.edit_handle();  // made now, from the text set above
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(edit.text(), text);
    }
}

}  // namespace
