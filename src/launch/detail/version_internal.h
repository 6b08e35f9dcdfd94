// Shared by the version, library and command-line code; not for other
// subsystems.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_document.h"
#include "launch/library.h"
#include "launch/detail/version_json.h"

namespace launch {

struct LaunchCommandArgs;

// False when `text` holds a control character or one of "<>|?*\"", which
// Windows file names cannot hold and which would break a quoted path.
// Code page 936 pairs are skipped whole.
bool has_only_file_name_chars(std::string_view text);

// The version's parent from its description ("" when none, empty, null or
// unusable as a folder name).
std::string parent_of(const DescValue& description);

// A description file as read: its text and the script engine's reading of
// it. Shared, never changed once made.
struct DescriptionFile {
    std::string text;       // code page 936; "" when missing or empty
    DescValue description;  // none when the text does not parse
};

// One description of a chain: its file read once, and the readings the
// callers need of that one text.
struct ChainLink {
    std::string id;
    bool file_found = false;  // the description file exists
    std::shared_ptr<const DescriptionFile> file;

    const std::string& text() const;
    const DescValue& description() const;
    // The native engine's reading, where a caller asks for it; made once.
    const json::JsonDocument& document() const;

private:
    mutable std::unique_ptr<json::JsonDocument> document_;
};

// The chain's ids and their descriptions, each file read once for one call.
struct ChainDescriptions {
    std::vector<ChainLink> links;
    const ChainLink& version() const { return links.front(); }
    const ChainLink& last() const { return links.back(); }
};
void read_version_chain(std::string_view id, ChainDescriptions& chain);

// list_native_libraries / list_launch_libraries over a chain already read.
void native_entries(const ChainDescriptions& chain, std::vector<LibraryEntry>& list);
void launch_entries(const ChainDescriptions& chain, LibraryListMode mode, std::vector<LibraryEntry>& list);
// What a launch of the chain cannot start without and does not find: the
// entries of list_missing_libraries, then a parent description that is not
// there, then the client jar.
void launch_missing_entries(const ChainDescriptions& chain, std::vector<LibraryEntry>& out);
// Moves the entries whose file exists (or not) to `out`.
void keep_by_presence(std::vector<LibraryEntry>& entries, bool present, std::vector<LibraryEntry>& out);
// collect_game_arguments over a chain already read.
std::string game_arguments_of_chain(const ChainDescriptions& chain);
// build_launch_command over a chain already read.
std::string build_launch_command_of_chain(const LaunchCommandArgs& args, const ChainDescriptions& chain);
// The rules member of a library or argument, as the game's format writes it.
std::vector<LibraryRule> rules_of(const DescValue& rules);

}  // namespace launch
