// Hooks for tests under Xvfb: every control's rectangle and state as JSON,
// and pointer and keyboard input at a control found by name. The input goes
// through the form's own window messages, as the system would send them.
//
// This is the test-support library tavro_kit_testing: test programs and
// benchmarks link it, the program never does. It reaches the kit only
// through the kit's public faces (a control by name, its rectangle and
// state, the form's paint listener).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HWND__;

namespace kit {
class Form;
class Control;
}  // namespace kit

namespace kit::testing {

// {"form": name, "width", "height", "controls": [{"name", "kind", "parent",
// "x", "y" (in the client area), "left", "top", "width", "height",
// "visible", "shown", "enabled", "hovered", "pressed", and the kind's
// values: "text", "alpha", "checked", "selected", "position", "page",
// "rows", "value"}]}; texts in UTF-8.
std::string layout_json(const Form& form);
// With TAVRO_KIT_LAYOUT set to a folder, writes <folder>\<form name>.json
// after each paint that changed it. True when written. A program that
// links this library does so for every form by itself when the variable
// is set as it starts.
bool dump_layout_if_asked(const Form& form);

// Dispatches every waiting message of this thread, then waits up to `ms`
// more while dispatching.
void pump(int ms = 0);

// Once a thread has used the pointer helpers below, they are its only
// pointer: the real one, which other programs on the display share and
// whose windows come and go over ours, neither moves the hover nor takes it
// out of the window, and while a press made here is held, it cannot move
// the held control. A test that drives the real pointer itself turns that
// off.
void follow_real_pointer(bool on);
// Lets go of what the helpers hold on this thread for one test: the hook
// that keeps the test's pointer (it is set again by the next helper that
// needs it), a press still held, and the real pointer's following, which
// is off again. Test programs call it as each test ends.
void end_of_test();

// The pointer moves over the control (at x, y inside it; its middle when
// negative). False when there is no such shown control.
bool hover(Form& form, std::string_view name, int x = -1, int y = -1);
// The pointer leaves the window.
bool leave(Form& form);
bool press(Form& form, std::string_view name, int x = -1, int y = -1);
bool release(Form& form, std::string_view name, int x = -1, int y = -1);
bool click(Form& form, std::string_view name, int x = -1, int y = -1);
bool double_click(Form& form, std::string_view name, int x = -1, int y = -1);
bool right_click(Form& form, std::string_view name, int x = -1, int y = -1);
bool wheel(Form& form, std::string_view name, int distance);
// Focuses an edit box and types UTF-16 text through the character
// messages an input method sends (Chinese included).
bool type_text(Form& form, std::string_view name, std::wstring_view text);
// A key press (virtual key) at the focused edit box, with Ctrl held when asked.
bool key(Form& form, std::string_view name, unsigned virtual_key, bool ctrl = false);
// A key as the keyboard sends it: to whichever window of this thread has
// the focus, its character made by the message loop, Shift (and Ctrl) held
// when asked; the messages it leads to are dispatched. False when no window
// of this thread has the focus.
bool press_key(unsigned virtual_key, bool shift = false, bool ctrl = false);
// Characters typed as the keyboard types them: each to the window that has
// the focus as it is typed. False when none has it.
bool type_at_focus(std::wstring_view text);

// While it lives, the form's texts are drawn without their letters (all
// else as ever, a shade laid under a text included), and the form painted
// so: what each text is read against, for a capture to compare with. The
// form is painted again with its letters at its end.
class TextInkHidden {
public:
    explicit TextInkHidden(Form& form);
    ~TextInkHidden();
    TextInkHidden(const TextInkHidden&) = delete;
    TextInkHidden& operator=(const TextInkHidden&) = delete;

private:
    Form& form_;
};

// What a window of this process shows, its child windows included, read
// from the window itself: windows lying over it on the screen do not count
// (0xAARRGGBB, top-down). Wine reads a window of another process from the
// screen, and the parts of it something covers come back black.
bool capture_window(HWND__* window, std::vector<std::uint32_t>& pixels, int& width, int& height);
// What the whole screen shows (the same format): every program's windows,
// so a test that reads one there needs a display no other test shares.
bool capture_screen(std::vector<std::uint32_t>& pixels, int& width, int& height);
bool save_png(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path);

}  // namespace kit::testing
