// Downloading a game version from the catalogue: its description and its
// client jar, as one batch of two files.
//
// Both files arrive under staging names and replace the installed ones only
// when both came whole (the jar with the description's SHA-1) and the
// description parses; a failed download leaves an existing install as it
// was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "program/game_file_catalog.h"

namespace online {

// `url` with the official launcher host (any case) replaced by the host of
// the chosen source; the path stays.
std::string swap_launcher_host(std::string_view url, int32_t source, const program::DownloadHosts& hosts);

// The client jar a description names, with the host swap applied.
struct ClientJarInfo {
    std::string url;
    std::string sha1;
    int64_t size = -1;
};

// Looks the client jar up on a worker thread while the calling thread waits
// in 100 ms steps, processing window messages. "" when the description
// cannot be fetched or is no reply the launcher reads (json::ReplyJson),
// when its jar's address is no text held as sent, its digest another value
// than such a text, or its size another value than a whole number, and
// when another lookup is still running.
std::string fetch_client_jar_url(const std::string& description_url, ClientJarInfo* info = nullptr);

// The result of a version download and the message box that reports it.
struct VersionDownloadOutcome {
    int result = 0;  // files that arrived: 2 is success
    std::string title;
    std::string content;
    std::string button;
};

// Steps after the player confirmed: looks up the jar, runs the two-file
// batch with two threads and puts both files in place.
VersionDownloadOutcome download_game_version(const std::string& id, const std::string& description_url);

// What the download page provides to the row handler.
struct VersionDownloadHooks {
    // Title, content, confirm text, cancel text ("" for none) -> 1 confirm, 2 cancel.
    int (*show_message_box)(const std::string& title, const std::string& content, const std::string& confirm,
                            const std::string& cancel) = nullptr;
    // True when the installed-version list holds the id.
    bool (*is_installed)(const std::string& id) = nullptr;
    void (*refresh_version_list)() = nullptr;
};
extern VersionDownloadHooks version_download_hooks;

// The handler of a click on a catalogue row: `element` 5 is the row's
// action button.
void download_selected_version(const std::string& id, const std::string& description_url, int element);

}  // namespace online
