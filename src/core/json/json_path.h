// Paths: keys separated by dots, 0-based indexes in square brackets
// ("a.b[2].c"); a backslash makes a following '.', '[', ']' or backslash
// part of the key. A malformed path never fails: it is read by the same
// rules, whatever it holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/detail/json_node.h"

namespace json {

enum PathStepKind : int32_t { PATH_KEY = 1, PATH_INDEX = 2 };

struct PathStep {
    int32_t kind = PATH_KEY;
    std::u16string key;  // key steps
    int32_t index = 0;   // index steps
};

// Reads a path one step at a time without allocating per step. The key of
// a step stays valid until the reader goes away.
class PathReader {
public:
    struct Step {
        int32_t kind;
        std::u16string_view key;
        int32_t index;
    };
    explicit PathReader(std::u16string_view path);
    bool next(Step& step);

private:
    std::u16string_view path_;
    std::u16string resolved_;  // the path with its escaping backslashes removed
    size_t pos_ = 0;
    size_t segment_ = 0;
    size_t index_start_ = 0;
    bool bracket_ = false;
    bool done_ = false;
};

std::vector<PathStep> parse_json_path(std::u16string_view path);

// The node the path names from `node`, borrowed; nullptr when it names
// nothing. Never changes the tree.
JsonNode* resolve_path(JsonNode* node, std::u16string_view path);
// The node at the path, made where missing: a key step turns a non-object
// into an empty object and adds a null member; an index step turns a
// non-array into an empty array and pads it with nulls. nullptr when a step
// cannot be made (a negative index, out of memory).
JsonNode* create_path(JsonNode* node, std::u16string_view path);

// Reads an index as StrToIntW does: blanks, an optional sign, decimal
// digits up to the first other character; no digits give 0. Saturates at
// the 32-bit range.
int32_t read_path_index(std::u16string_view text);

}  // namespace json
