// What a page may ask of the window it lives in. The main window is a
// shell (frame, navigation, launch bar, backdrop) and each page a unit of
// its own that is handed this interface when it is built; pages never
// include the shell's implementation.
#pragma once

#include <cstdint>
#include <string>

namespace kit {
class Form;
}

namespace ui {

// The pages, in the order of the window's page container.
enum MainPage : int32_t {
    PAGE_HOME = 1,
    PAGE_DOWNLOAD = 2,
    PAGE_ACCOUNTS = 3,
    PAGE_ADD_ACCOUNT = 4,
    PAGE_SETTINGS = 5,
};

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 576;

struct WindowSize {
    int width = 0;
    int height = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // The window's form, in which a page makes its controls.
    virtual kit::Form& form() = 0;
    // Shows a page with a cross-fade; a switch asked for during a fade is
    // made once the fade has ended.
    virtual void switch_page(int32_t page) = 0;
    virtual int32_t current_page() const = 0;
    // The one modal message box, over the window: 1 confirmed, 2 cancelled.
    virtual int32_t message_box(const std::string& title, const std::string& content, const std::string& confirm,
                                const std::string& cancel = {}) = 0;
    virtual WindowSize window_size() const = 0;
    // Moves the window with the pointer (a page's title is a drag handle).
    virtual void start_window_drag() = 0;
};

}  // namespace ui
