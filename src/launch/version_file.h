// Writing a version description the launcher makes (the split of a merged
// description, the installers, a download) into versions\<id>\<id>.json.
//
// What a player already has there is never lost: a description that
// differs from the one written is kept aside first (as "<id>.json.bad-
// <time>", the name every copy the launcher keeps has), and the copy is
// named to the caller, who tells the player. Every description written
// carries its folder's name as its "id".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace json {
class JsonDocument;
}

namespace launch {

// A description is read no further: real ones are tens of kilobytes.
constexpr uint64_t kMostDescriptionBytes = 64u << 20;

// The description in `doc` (its value at `path`) as the launcher writes
// one into versions\<id>: its "id" set to `id`, written out as UTF-8 text,
// pretty (CR LF and tabs), with only what JSON needs escaped. The value at
// the path is changed (its id set) when it is an object.
std::string description_for_folder(json::JsonDocument& doc, std::string_view id, std::u16string_view path = {});

// Whether UTF-8 description text reads as the launcher reads a description
// and carries `id` as its "id": what write_version_description takes.
bool reads_as_description(std::string_view id, std::string_view utf8_text);

// Writes UTF-8 description text as versions\<id>\<id>.json, whole and read
// back the same, or not at all. Refused (false, nothing changed) when the
// text does not read as the launcher reads a description, or its "id" is
// not `id`. A file there that is the same text is left as it is; one that
// differs is kept aside first and `kept_as` then names the copy (else it
// is emptied). False when the folder, the copy or the file could not be
// made; the file there is then as it was.
bool write_version_description(std::string_view id, std::string_view utf8_text, std::string* kept_as = nullptr);

}  // namespace launch
