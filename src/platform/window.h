// The small window runtime: forms, plain Win32 controls and timers.
//
// Every window lives on the thread that created it and is used only there.
// Texts are code page 936 (converted to UTF-16 for the W entry points).
// Events are std::function members set before or after creation; they run
// on the window thread from the message dispatch.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A place relative to the parent's client area (the screen for a form).
struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// No colour: the control takes its container's background.
constexpr COLORREF kNoColor = CLR_INVALID;

// Common part of forms and controls. Destroying the object destroys its
// window.
class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle() const { return hwnd_; }
    bool exists() const;
    void destroy();

    void move(int left, int top, int width, int height);
    Place place() const;
    int width() const { return place().width; }
    int height() const { return place().height; }
    int client_width() const;
    int client_height() const;

    void set_visible(bool visible);
    bool visible() const;

    void set_text(std::string_view text);
    std::string text() const;

    // A font of the given face and pixel height, owned by this object.
    void set_font(std::wstring_view face, int pixel_height, bool bold = false);

protected:
    HWND hwnd_ = nullptr;

private:
    HFONT font_ = nullptr;
};

// A window that holds controls (a form or a shape box): it routes the
// notifications of its children to their objects and paints its background.
class Container : public Window {
public:
    ~Container() override;
    void set_background(COLORREF color);
    COLORREF background() const { return background_; }
    // The brush of the background colour, owned by the container.
    HBRUSH background_brush();
    // Handed every message first; return true when it was handled (the
    // result then goes back to the sender).
    std::function<bool(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result)> on_message;

protected:
    friend LRESULT CALLBACK container_proc(HWND, UINT, WPARAM, LPARAM);
    virtual bool handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

private:
    COLORREF background_ = RGB(255, 255, 255);
    HBRUSH brush_ = nullptr;
};

struct FormOptions {
    std::string title;
    Place place{CW_USEDEFAULT, CW_USEDEFAULT, 640, 480};  // outer size
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD ex_style = 0;
    bool visible = false;
};

// A top-level window.
class Form : public Container {
public:
    bool create(const FormOptions& options);

    // Client width and height after every size change.
    std::function<void(int width, int height)> on_resized;
    // The user asked to close the window: true lets it be destroyed.
    std::function<bool()> on_close_request;

protected:
    bool handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};

// Base of the child controls.
class Control : public Window {
public:
    ~Control() override;
    // Colours for text and ground; kNoColor keeps the system's or the
    // container's.
    void set_colors(COLORREF text, COLORREF background);
    COLORREF text_color() const { return text_color_; }
    COLORREF background_color() const { return background_color_; }

    // Called by the container for the control's WM_COMMAND notifications.
    virtual void command(WORD code) {}
    // Called by the container for WM_CTLCOLOR*: a brush, or null for the
    // container's own handling.
    virtual HBRUSH colors(HDC dc, Container& container);
    // The control object of a child window made by this runtime, or null.
    static Control* from_handle(HWND window);

protected:
    bool create_child(Window& parent, const wchar_t* window_class, DWORD style, DWORD ex_style, const Place& place,
                      std::string_view text);

private:
    COLORREF text_color_ = kNoColor;
    COLORREF background_color_ = kNoColor;
    HBRUSH brush_ = nullptr;
};

// A static text. Releasing the left mouse button over it runs
// on_left_button_up with the point in the label's client coordinates.
class Label : public Control {
public:
    enum Align { ALIGN_LEFT = SS_LEFT, ALIGN_CENTER = SS_CENTER, ALIGN_RIGHT = SS_RIGHT };
    bool create(Window& parent, const Place& place, std::string_view text, Align align = ALIGN_LEFT);
    std::function<void(int x, int y)> on_left_button_up;
    // Shows the hand cursor over the label.
    void set_hand_cursor(bool hand) { hand_cursor_ = hand; }

private:
    static LRESULT CALLBACK label_proc(HWND, UINT, WPARAM, LPARAM, DWORD_PTR);
    bool hand_cursor_ = false;
};

// A push button.
class Button : public Control {
public:
    bool create(Window& parent, const Place& place, std::string_view text);
    std::function<void()> on_click;
    void command(WORD code) override;
};

// A filled rectangle that may hold controls (a panel, a bar, a frame).
class ShapeBox : public Container {
public:
    bool create(Window& parent, const Place& place, COLORREF fill);
};

// A Rich Edit 2.0 view whose content is read and written as RTF.
class RichEdit : public Control {
public:
    bool create(Window& parent, const Place& place, bool read_only = true);

    // The whole content as RTF (std::bad_alloc when it cannot be held);
    // setting replaces it.
    std::string rtf() const;
    bool set_rtf(std::string_view rtf);
    // Inserts an RTF document at the end of the content, leaving what is
    // there untouched: its cost depends on the inserted text only. With
    // scroll_to_end the view then scrolls to its bottom; the view is
    // painted once, later, either way.
    bool append_rtf(std::string_view rtf, bool scroll_to_end = false);

    // The plain text in UTF-16 (paragraphs end with a single CR).
    std::wstring plain_text() const;
    int text_length() const;
    // Text colour of the character at a 0-based position (for checks).
    COLORREF color_at(int position) const;
    // Text colours of the characters from..to-1, read in one pass.
    std::vector<COLORREF> colors(int from, int to) const;
    void set_background_color(COLORREF color);
};

// A repeating timer on the window thread, tied to a window.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool start(Window& owner, unsigned period_ms, std::function<void()> routine);
    void stop();
    bool running() const { return id_ != 0; }

private:
    static void CALLBACK timer_proc(HWND, UINT, UINT_PTR, DWORD);
    HWND owner_ = nullptr;
    UINT_PTR id_ = 0;
    std::function<void()> routine_;
};

// Sets the extended style to exactly dialog frame + window edge + control
// parent and removes the big and the small icon.
void strip_window_icons(HWND window);
// Keeps the window's tracking size within the limits, by a window procedure
// put in front of the window's own. Setting the window property
// "Cancel the limit" to 1 lifts the limit at the next message.
void limit_window_size(HWND window, int min_width, int min_height, int max_width, int max_height);
LRESULT CALLBACK size_limit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// True when the calling thread is the one that owns the window.
bool is_window_thread(HWND window);

}  // namespace platform
