// The settings page: the launch, game, download, look and other settings
// in a list that scrolls. Its controls hold the settings while the program
// runs; Tavro.ini is read once at start and written when the page is left
// and when the launcher closes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/util/threads.h"
#include "ui/settings.h"

namespace kit {
class CheckBox;
class Control;
class EditBox;
class GroupBox;
class Label;
class RadioBox;
class ScrollBar;
class Slider;
class TabControl;
}

namespace ui {

class Shell;

// The box for a Java the launcher cannot use: its path has characters code
// page 936 lacks, and no short name. The text names the paths (those
// characters as "?"), chosen with 浏览 or found by 自动填入.
extern const char kUnheldJavaTitle[];
std::string unheld_java_text(const std::vector<std::string>& shown_paths, bool chosen);

// What a change on the settings page shows elsewhere in the window.
class SettingsEffects {
public:
    virtual ~SettingsEffects() = default;
    // The home page's wallpaper copy was rebuilt (apply_home_wallpaper_blur).
    virtual void home_wallpaper_changed() = 0;
    virtual void accent_colour_changed(uint32_t colour) = 0;
    virtual void apply_news_switch(bool on) = 0;
};

class SettingsPage {
public:
    SettingsPage(Shell& shell, SettingsEffects& effects) : shell_(shell), effects_(effects) {}
    void build(kit::TabControl& pages);

    // The controls as settings, and back; load reads Tavro.ini once, save
    // writes it whole (false when it failed).
    LauncherSettings from_controls() const;
    SettingsValidity validity() const;
    void load_settings();
    bool save_settings();
    // Refuses an invalid Java path, memory or window size with a message and
    // opens this page; true when a launch may go on.
    bool check_launch_settings();
    // The memory box's text (automatic memory), recoloured for its validity.
    void set_memory_text(const std::string& text);

    // Event 5 of the two blur sliders (the thumb let go at a new level),
    // also run by load: the home page's copy, and the page blur.
    void on_home_blur_slider_changed();
    void on_page_blur_slider_changed();

    void scroll_settings_list(int32_t offset);
    int32_t settings_list_offset() const { return settings_list_offset_; }
    // The wheel over the page: true when it scrolled the list.
    bool wheel(int32_t delta);
    // Scrolls the list so that `control` (one of its rows) shows whole.
    void scroll_into_view(const kit::Control& control);

    // With no Java path in the settings, load asks this (on a worker) for
    // the installed Javas and fills the Java box with the first; the
    // default runs "where java".
    std::function<int32_t(std::vector<std::string>& paths)> java_path_finder;
    // The 浏览 button's question: the system's open-file dialog for a
    // javaw.exe; false when the player chose none. Tests put their own here.
    std::function<bool(std::wstring& chosen)> java_file_chooser;
    // A javaw.exe the player chose: into the Java path box through its short
    // name where the code page lacks a character of it; where it has none,
    // refused with a box naming it (kUnheldJavaTitle), the box left as it was.
    void take_chosen_java(const std::wstring& path);
    // Stops a Java search still running and waits for it to end; one
    // still waiting for the window to draw itself is not started.
    void wait_for_java_search();

private:
    struct JavaSearchResult {
        std::string path;
        int32_t heap = 0;
    };
    void start_java_search(bool memory_follows);
    void run_java_search();
    void apply_java_search(const JavaSearchResult& result);
    void validate_java_path_field();
    void validate_memory_field();
    void validate_width_field();
    void validate_height_field();
    void show_slider_value(kit::Slider& slider, kit::Label& label);
    void show_thread_count();
    bool refuse(const char* title, const char* content);
    void remember_unheld(const LauncherSettings& s);

    Shell& shell_;
    SettingsEffects& effects_;
    int32_t settings_list_offset_ = 0;

    // One search at a time: a later load waits for the running one's result.
    util::WorkerJob java_search_job_{util::WorkerJob::REFUSE_WHILE_RUNNING};
    // The memory box still holds the interim text the search may replace.
    bool memory_follows_java_search_ = false;
    bool java_search_waiting_ = false;  // to start once the window has drawn itself
    std::uintptr_t java_search_timer_ = 0;

    kit::GroupBox* viewport_ = nullptr;
    kit::GroupBox* list_ = nullptr;
    kit::ScrollBar* bar_ = nullptr;
    kit::EditBox* java_path_ = nullptr;
    kit::EditBox* memory_ = nullptr;
    kit::CheckBox* memory_auto_ = nullptr;
    kit::CheckBox* isolation_ = nullptr;
    kit::CheckBox* show_game_log_ = nullptr;
    kit::CheckBox* skip_integrity_ = nullptr;
    kit::CheckBox* natives_unzip_ = nullptr;
    kit::CheckBox* json_fix_ = nullptr;
    kit::EditBox* jvm_arguments_ = nullptr;
    // Text settings the file holds with characters code page 936 lacks:
    // the box, the setting's name as the page shows it, its key, and the
    // text the box was given. While the box still shows that text, a
    // launch stops (see check_launch_settings).
    struct Unheld {
        kit::EditBox* box;
        const char* label;
        const char* key;
        std::string shown;
    };
    std::vector<Unheld> unheld_;
    // The settings as the boxes showed them once loaded: a save writes only
    // those the player has changed since.
    LauncherSettings loaded_;
    bool have_loaded_ = false;
    kit::EditBox* arguments_before_ = nullptr;
    kit::EditBox* arguments_after_ = nullptr;
    kit::CheckBox* auto_join_ = nullptr;
    kit::EditBox* server_ = nullptr;
    kit::EditBox* window_width_ = nullptr;
    kit::EditBox* window_height_ = nullptr;
    kit::Slider* threads_ = nullptr;
    kit::Label* thread_count_ = nullptr;
    std::array<kit::RadioBox*, 4> sources_{};  // by DownloadRadio
    kit::Slider* home_blur_ = nullptr;
    kit::Label* home_blur_value_ = nullptr;
    kit::Slider* page_blur_ = nullptr;
    kit::Label* page_blur_value_ = nullptr;
    kit::RadioBox* colour_follows_ = nullptr;
    kit::RadioBox* colour_custom_ = nullptr;
    kit::Label* colour_sample_ = nullptr;
    kit::CheckBox* news_ = nullptr;
    kit::CheckBox* update_notice_ = nullptr;
    std::array<kit::RadioBox*, 3> after_launch_{};  // by AfterLaunch
};

}  // namespace ui
