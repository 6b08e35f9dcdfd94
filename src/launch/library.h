// The library files a version needs: natives jars, Java libraries and the
// client jar, with their local paths and download addresses.
//
// Every call reads the version chain's descriptions anew (nothing is kept
// between calls). Libraries whose coordinate or classifier would make a path
// outside the libraries folder are left out, as are coordinates with fewer
// than three parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace launch {

enum LibraryListMode : int {
    LIBRARY_LIST_LIBRARIES = 0,    // libraries only
    LIBRARY_LIST_WITH_CLIENT = 3,  // libraries and, last, the client jar
};

struct LibraryEntry {
    std::string name;  // group:artifact:version[:classifier][@ext], or the version id of a client jar
    std::string path;  // absolute local path under the game folder
    std::string url;   // official address, before mapping to a download source
};

// Natives jars (Windows classifier, "${arch}" filled in) of every
// description of the chain whose library's rules allow Windows on this
// system (rules_allow, with the system's own architecture). Returns the
// list's size.
int list_native_libraries(std::string_view id, std::vector<LibraryEntry>& list);
// Java libraries of the chain (natives and libraries whose first rule names
// "osx" left out), then the client jar in LIBRARY_LIST_WITH_CLIENT.
void list_java_libraries(std::string_view id, std::vector<LibraryEntry>& list,
                         LibraryListMode mode = LIBRARY_LIST_LIBRARIES);
// Natives, then Java libraries. Returns the list's size.
int list_launch_libraries(std::string_view id, std::vector<LibraryEntry>& list,
                          LibraryListMode mode = LIBRARY_LIST_LIBRARIES);
// The entries of list_launch_libraries (mode 0) whose file exists, or does
// not. Return the list's size.
int list_present_libraries(std::string_view id, std::vector<LibraryEntry>& list);
int list_missing_libraries(std::string_view id, std::vector<LibraryEntry>& list);

enum MavenSeparator : int { MAVEN_BACKSLASH = 0, MAVEN_SLASH = 1 };

// Relative path of a library file from its coordinate (entry.name), e.g.
// org/lwjgl/lwjgl/lwjgl/2.9.4/lwjgl-2.9.4-natives-windows.jar. "" when the
// coordinate has fewer than three parts or the path would not stay below
// the libraries folder.
std::string maven_path(const LibraryEntry& entry, int separator_kind, std::string_view classifier = {});

// "64" on 64-bit Windows, else "32" (the system, not the Java runtime).
std::string architecture_text();

// One element of a `rules` array of a library or of an argument, as the
// game's own format writes it.
struct LibraryRule {
    bool allow = false;         // "action": "allow"; anything else disallows
    std::string os_name;        // "os.name": "windows", "osx", "linux"; "" when not given
    std::string os_arch;        // "os.arch": "x86" means a 32-bit Java; "" when not given
    std::string os_version;     // "os.version": a regular expression; "" when not given
    bool has_features = false;  // "features": conditions on launch options, none of which is on here
};

// Whether the rules let the item be used on this Windows: no rules allow it;
// otherwise it starts disallowed and every rule whose conditions all hold
// (name "windows", arch "x86" for a 32-bit Java and "x86_64"/"amd64" for a
// 64-bit one, the version expression found in the system's version "10.0",
// no feature asked for) sets the outcome by its action, in order.
bool rules_allow(const std::vector<LibraryRule>& rules, bool java_is_32bit);
// The Windows version as Java reports it ("10.0", "6.1"), read once.
const std::string& windows_version_text();

// PathFindExtension's rule: from the last "." after the last backslash or
// space; "" when there is none.
std::string file_extension(std::string_view path);
bool path_exists(std::string_view path);
std::string drop_first_chars(std::string_view text, size_t n);
std::string drop_last_chars(std::string_view text, size_t n);

}  // namespace launch
